// The zip writer, read back by an independent reader (Python's zipfile,
// which checks every entry's CRC-32), and the CRC it stores against zlib's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 } from '../../site/pictures/crc32.js';
import { zipStored } from '../../site/files/zip_store.js';

const READ_BACK = `
import json, sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    print(json.dumps({"bad": bad, "files": [[i.filename, i.compress_type, list(z.read(i))] for i in z.infolist()]}))
`;

function seeded(seed, length) {
  const bytes = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; ++i) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

test('the CRC-32 is zlib\'s, on crafted and seeded bytes', () => {
  const cases = [new Uint8Array(0), new TextEncoder().encode('123456789'), new Uint8Array(1000).fill(255), seeded(7, 9074)];
  for (const bytes of cases) {
    const expected = Number(
      execFileSync('python3', ['-c', 'import sys, zlib; print(zlib.crc32(sys.stdin.buffer.read()))'], { input: bytes }),
    );
    assert.equal(crc32(bytes), expected, `${bytes.length} bytes`);
  }
  // The check value every CRC-32 document gives.
  assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
});

test('an archive reads back whole, names and bytes in order', async () => {
  const files = [
    { name: 'f000.bin', bytes: seeded(1, 9074) },
    { name: 'SEQUENCE.delta', bytes: seeded(2, 12345) },
    { name: 'empty.ppm', bytes: new Uint8Array(0) },
    { name: 'café ünïcode.ppm', bytes: seeded(3, 17) },
  ];
  const folder = mkdtempSync(join(tmpdir(), 'zip-test-'));
  try {
    const path = join(folder, 'a.zip');
    writeFileSync(path, Buffer.from(await zipStored(files).arrayBuffer()));
    const read = JSON.parse(execFileSync('python3', ['-c', READ_BACK, path], { encoding: 'utf8' }));
    assert.equal(read.bad, null);
    assert.deepEqual(
      read.files.map(([name, kind]) => [name, kind]),
      files.map(({ name }) => [name, 0]),
    );
    read.files.forEach(([, , bytes], i) => assert.deepEqual(bytes, [...files[i].bytes], files[i].name));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
