// The P6 picture file, read by the program's own header rules so that a file
// the page takes as it is, the program takes too, and the other way round:
// the first line exactly "P6"; comment lines starting with '#'; the size line,
// scanned as "%u %u"; the maximum-value line, never parsed; the samples right
// after it. Header lines are read in pieces of 79 characters, as the program
// reads them.

import { PICTURE_BYTES, PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';

const HEADER_LINE_MAX_CHARS = 79;
const LINE_FEED = 0x0a;
const NUL = 0x00;
const HASH = 0x23;
const MAGIC = 'P6';

// Whether the bytes start as a P6 file does, so that the page reads them
// itself rather than handing them to the browser's decoders.
export function looksLikeP6(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x36;
}

// One header line from pos: its bytes without the LF, and where the next
// starts. A line of exactly 79 characters keeps its LF; a longer one goes on
// as the next line. At the end of the file the line is empty.
function readHeaderLine(bytes, pos) {
  let end = pos;
  while (end - pos < HEADER_LINE_MAX_CHARS && end < bytes.length && bytes[end] !== LINE_FEED) ++end;
  const line = bytes.subarray(pos, end);
  let next = end;
  if (next < bytes.length && bytes[next] === LINE_FEED) ++next;
  return { line, next };
}

function readNonCommentLine(bytes, pos) {
  let read;
  do {
    read = readHeaderLine(bytes, pos);
    pos = read.next;
  } while (read.line.length > 0 && read.line[0] === HASH);
  return read;
}

// The white space that scanf skips in the C locale.
function isScanSpace(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

function isDigit(byte) {
  return byte >= 0x30 && byte <= 0x39;
}

// One "%u": white space, an optional '+', decimal digits; no '-', nothing
// beyond 32 bits. The line ends at its first NUL, as a C string does.
function scanUnsigned(line, cursor) {
  let p = cursor;
  const at = (i) => (i < line.length && line[i] !== NUL ? line[i] : NUL);
  while (isScanSpace(at(p))) ++p;
  if (at(p) === 0x2b) ++p;
  if (!isDigit(at(p))) return null;
  let value = 0;
  for (; isDigit(at(p)); ++p) {
    value = value * 10 + (at(p) - 0x30);
    if (value > 0xffffffff) return null;
  }
  return { value, cursor: p };
}

function describeLine(line) {
  return JSON.stringify(String.fromCharCode(...line));
}

// { otherSize: { width, height, start, maxValue } } for a P6 file of any
// other size, which the page fits like any picture (see p6Rgba), or
// { rgb, maxValue } with the PICTURE_BYTES bytes of a 224 x 283 picture
// and the maximum value its header names (null when that line holds no
// number: the program never reads it), or { error } saying why the program
// would refuse the file.
export function parseP6(bytes) {
  const first = readHeaderLine(bytes, 0);
  if (first.line.length !== MAGIC.length || first.line[0] !== 0x50 || first.line[1] !== 0x36) {
    return {
      error:
        `its first line is ${describeLine(first.line)}, not "P6" alone: ` +
        'write the header on three lines ("P6", "224 283", "255"), as pnmtopnm does',
    };
  }
  const sizeLine = readNonCommentLine(bytes, first.next);
  const width = scanUnsigned(sizeLine.line, 0);
  const height = width && scanUnsigned(sizeLine.line, width.cursor);
  if (!height) return { error: `its size line ${describeLine(sizeLine.line)} does not hold a width and a height` };
  const maxValueLine = readNonCommentLine(bytes, sizeLine.next);
  const start = maxValueLine.next;
  const maxValue = scanUnsigned(maxValueLine.line, 0);
  if (width.value !== PICTURE_WIDTH || height.value !== PICTURE_HEIGHT) {
    return { otherSize: { width: width.value, height: height.value, start, maxValue: maxValue?.value ?? null } };
  }
  if (bytes.length - start < PICTURE_BYTES) {
    return { error: `it ends after ${Math.max(0, bytes.length - start)} of its ${PICTURE_BYTES} sample bytes` };
  }
  return { rgb: bytes.slice(start, start + PICTURE_BYTES), maxValue: maxValue ? maxValue.value : null };
}

// The picture as the program reads it and writes its preview: the header
// "P6", "224 283", "255" on three lines, then the samples.
export function encodeP6(rgb) {
  const header = new TextEncoder().encode(`P6\n${PICTURE_WIDTH} ${PICTURE_HEIGHT}\n255\n`);
  const file = new Uint8Array(header.length + rgb.length);
  file.set(header, 0);
  file.set(rgb, header.length);
  return file;
}

const ONE_BYTE_MAX = 255;
const TWO_BYTE_MAX = 65535;

// The pixels of a P6 file of any size, as netpbm reads them: one byte a
// sample up to a largest value of 255, two (high byte first) above it, each
// scaled to 0..255 by rounding. { rgba } or { error }.
export function p6Rgba(bytes, { width, height, start, maxValue }) {
  if (maxValue === null || maxValue < 1 || maxValue > TWO_BYTE_MAX) {
    return { error: 'its largest sample value is missing or not between 1 and 65535' };
  }
  const sampleBytes = maxValue > ONE_BYTE_MAX ? 2 : 1;
  const samples = width * height * 3;
  if (bytes.length - start < samples * sampleBytes) {
    return { error: `it ends after ${Math.max(0, bytes.length - start)} of its ${samples * sampleBytes} sample bytes` };
  }
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let i = 0, o = 0; i < samples; ++i) {
    const at = start + i * sampleBytes;
    const value = sampleBytes === 2 ? (bytes[at] << 8) | bytes[at + 1] : bytes[at];
    // Integer rounding of value * 255 / maxValue; a value above the largest is clamped.
    rgba[o++] = Math.min(ONE_BYTE_MAX, Math.floor((value * ONE_BYTE_MAX * 2 + maxValue) / (maxValue * 2)));
    if (i % 3 === 2) rgba[o++] = ONE_BYTE_MAX;
  }
  return { rgba };
}
