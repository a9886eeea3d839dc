// The page reads a P6 file by the program's own header rules: for each
// header below, the page takes the file exactly when the native program
// does, and then with the same pixels.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { nativeProgram } from '../support/paths.mjs';
import { HEIGHT, PICTURE_BYTES, WIDTH, noiseRgb } from '../support/pictures.mjs';
import { parseP6 } from '../../site/pictures/ppm.js';

const SIZE = `${WIDTH} ${HEIGHT}`;
const comment = (length) => `#${'c'.repeat(length - 1)}`;

// [what, header, taken]; the pixels follow each header.
const HEADERS = [
  ['the usual three lines', `P6\n${SIZE}\n255\n`, true],
  ['comments before the size and the maximum', `P6\n# one\n${SIZE}\n# two\n255\n`, true],
  ['a comment of 79 characters, the longest one piece holds', `P6\n${comment(79)}\n${SIZE}\n255\n`, true],
  ['a comment of 80 characters whose second piece is no comment', `P6\n${comment(80)}\n${SIZE}\n255\n`, false],
  ['a comment of 80 characters whose second piece starts with #', `P6\n${comment(79)}#\n${SIZE}\n255\n`, true],
  ['blanks, tabs, plus signs and more on the size line', `P6\n \t+224\t +283 pixels\n255\n`, true],
  ['any maximum-value line', `P6\n${SIZE}\nwhatever\n`, true],
  ['a minus sign on the size line', `P6\n-224 283\n255\n`, false],
  ['a width beyond 32 bits', `P6\n4294967520 283\n255\n`, false],
  ['the height on a line of its own', `P6\n224\n283\n255\n`, false],
  ['a NUL inside the size line', `P6\n224\0 283\n255\n`, false],
  ['one header line', `P6 ${SIZE} 255\n`, false],
  ['a carriage return after P6', `P6\r\n${SIZE}\n255\n`, false],
  ['a blank after P6', `P6 \n${SIZE}\n255\n`, false],
  ['another size', `P6\n283 224\n255\n`, false],
];

const PIXELS = Buffer.from(noiseRgb(4242));

// Whether the program takes the file: it prints its opening progress line
// only once it has accepted the picture, and then it is stopped, as the
// conversion itself tells nothing about the header; a file it refuses ends
// the run with status 1 before that line.
async function programTakes(dir, name, bytes) {
  const base = path.join(dir, name);
  await writeFile(`${base}.ppm`, bytes);
  const child = spawn(nativeProgram(), [base, `${base}-preview`, `${base}.bin`], { stdio: ['ignore', 'ignore', 'pipe'] });
  let progress = '';
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      progress += chunk;
      if (progress.startsWith('Starting ...\n')) {
        child.kill();
        resolve(true);
      }
    });
    child.on('error', reject);
    child.on('exit', (status) => {
      if (status === 0) resolve(true);
      else if (status === 1 && progress === '') resolve(false);
      else if (!progress.startsWith('Starting')) reject(new Error(`the program ended with ${status}: ${progress}`));
    });
  });
}

describe('the P6 header rules of the page and of the program', () => {
  let dir;
  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), 'tessera-web-p6-'));
  });
  after(async () => {
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  const files = [
    ...HEADERS.map(([what, header, taken]) => [what, Buffer.concat([Buffer.from(header, 'latin1'), PIXELS]), taken]),
    ['bytes after the pixels', Buffer.concat([Buffer.from(`P6\n${SIZE}\n255\n`), PIXELS, Buffer.from('more')]), true],
    ['one pixel byte short', Buffer.concat([Buffer.from(`P6\n${SIZE}\n255\n`), PIXELS.subarray(1)]), false],
    ['nothing after P6', Buffer.from('P6\n'), false],
  ];

  files.forEach(([what, bytes, taken], index) => {
    test(what, async () => {
      const parsed = parseP6(new Uint8Array(bytes));
      assert.equal(await programTakes(dir, `case${index}`, bytes), taken, 'the program');
      // Taken as it is; a file of another size is fitted instead, as a
      // picture the program would not take.
      assert.equal(parsed.rgb !== undefined, taken, `the page: ${parsed.error ?? 'fitted'}`);
      if (taken) {
        assert.equal(parsed.rgb.length, PICTURE_BYTES);
        assert.ok(Buffer.from(parsed.rgb).equals(PIXELS), 'the same pixels');
      }
    });
  });
});
