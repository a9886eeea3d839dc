// A zip archive of files stored as they are (no compression: screen files
// and pictures gain little from it, and stored entries are what every unzip
// reads), each with its CRC-32. Names are UTF-8 (flag bit 11); the archive
// stays within the first zip's limits (under 4 GiB, under 65,535 entries),
// which a sequence in the page never reaches.

import { crc32 } from '../pictures/crc32.js';

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_CENTRAL = 0x06054b50;
const VERSION = 20; // 2.0: what a stored entry needs
const UTF8_NAMES = 1 << 11;
const STORED = 0;
// 1980-01-01 00:00, the earliest time a zip holds: the archive's bytes then
// depend on its files alone.
const DOS_DATE = (1 << 5) | 1;
const DOS_TIME = 0;
const MOST_ENTRIES = 0xffff;
const MOST_BYTES = 0xffffffff;

// files: [{ name, bytes }] in the order they go in. A Blob of the archive.
export function zipStored(files) {
  if (files.length > MOST_ENTRIES) throw new Error(`a zip holds at most ${MOST_ENTRIES} files`);
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes } of files) {
    const encodedName = encoder.encode(name);
    const crc = crc32(bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, LOCAL_HEADER, true);
    local.setUint16(4, VERSION, true);
    local.setUint16(6, UTF8_NAMES, true);
    local.setUint16(8, STORED, true);
    local.setUint16(10, DOS_TIME, true);
    local.setUint16(12, DOS_DATE, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, bytes.length, true);
    local.setUint32(22, bytes.length, true);
    local.setUint16(26, encodedName.length, true);
    local.setUint16(28, 0, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, CENTRAL_HEADER, true);
    entry.setUint16(4, VERSION, true);
    entry.setUint16(6, VERSION, true);
    entry.setUint16(8, UTF8_NAMES, true);
    entry.setUint16(10, STORED, true);
    entry.setUint16(12, DOS_TIME, true);
    entry.setUint16(14, DOS_DATE, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, bytes.length, true);
    entry.setUint32(24, bytes.length, true);
    entry.setUint16(28, encodedName.length, true);
    entry.setUint32(42, offset, true);
    parts.push(local, encodedName, bytes);
    central.push(entry, encodedName);
    offset += 30 + encodedName.length + bytes.length;
    if (offset > MOST_BYTES) throw new Error('the files are too large for one zip');
  }
  const centralBytes = central.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, END_OF_CENTRAL, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, centralBytes, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
