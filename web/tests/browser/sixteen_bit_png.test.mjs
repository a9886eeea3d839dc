// A 16-bit PNG without transparency gives the same input in every browser:
// the page decodes it itself and rounds each sample to the nearest 8-bit
// value, where Chromium's decoder would cut it to its high byte and
// Firefox's round it.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { choosePicture, currentInput, waitForPreparedInput } from '../support/page_driver.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { crc32 } from '../../site/pictures/crc32.js';

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// One colour throughout, three 16-bit samples, RGB without alpha.
function sixteenBitPng(width, height, samples) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 16;
  header[9] = 2;
  const row = Buffer.alloc(1 + width * 6);
  for (let x = 0; x < width; ++x) samples.forEach((v, c) => row.writeUInt16BE(v, 1 + x * 6 + c * 2));
  const rows = Buffer.concat(Array(height).fill(row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('a 16-bit PNG', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-sixteen-bit-'));
  after(() => closeSiteSession(shared));

  test('each sample is rounded to the nearest 8-bit value, in every browser', async () => {
    const { page } = shared.session;
    // 0x0ac8 is 10.74 of 255 (its high byte 10), 0x50e0 80.56 (80), 0xffff 255.
    const file = path.join(shared.scratch, 'deep.png');
    await writeFile(file, sixteenBitPng(300, 200, [0x0ac8, 0x50e0, 0xffff]));
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'deep-input.ppm');
    const input = await currentInput(page);
    const pixels = input.subarray(input.length - 224 * 283 * 3);
    for (let i = 0; i < pixels.length; i += 3) assert.deepEqual([...pixels.subarray(i, i + 3)], [11, 81, 255], `pixel ${i / 3}`);
    assert.equal(await page.$eval('#picture-note', (note) => note.hidden), true, 'no note: nothing is lost');
  });
});
