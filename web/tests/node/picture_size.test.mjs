// The size a picture file announces, read from its header before decoding,
// for each format the page refuses large pictures of early.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { bandsJpeg, bandsPng } from '../support/pictures.mjs';
import { announcedSize } from '../../site/pictures/picture_size.js';

function gif(width, height) {
  const b = Buffer.alloc(13);
  b.write('GIF89a', 0, 'latin1');
  b.writeUInt16LE(width, 6);
  b.writeUInt16LE(height, 8);
  return b;
}

function bmp(width, height) {
  const b = Buffer.alloc(54);
  b.write('BM', 0, 'latin1');
  b.writeInt32LE(40, 14); // BITMAPINFOHEADER
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  return b;
}

function webpExtended(width, height) {
  const b = Buffer.alloc(30);
  b.write('RIFF', 0, 'latin1');
  b.write('WEBPVP8X', 8, 'latin1');
  b.writeUIntLE(width - 1, 24, 3);
  b.writeUIntLE(height - 1, 27, 3);
  return b;
}

function webpLossless(width, height) {
  const b = Buffer.alloc(30);
  b.write('RIFF', 0, 'latin1');
  b.write('WEBPVP8L', 8, 'latin1');
  b[20] = 0x2f;
  b.writeUInt32LE(((width - 1) | ((height - 1) << 14)) >>> 0, 21);
  return b;
}

function webpLossy(width, height) {
  const b = Buffer.alloc(30);
  b.write('RIFF', 0, 'latin1');
  b.write('WEBPVP8 ', 8, 'latin1');
  b.writeUInt16LE(width, 26);
  b.writeUInt16LE(height, 28);
  return b;
}

const FILES = [
  ['PNG', () => bandsPng(301, 17, 'x', [[1, 2, 3, 255]]), { width: 301, height: 17 }],
  ['JPEG', () => bandsJpeg(40, 333, 'y', [[1, 2, 3, 255]]), { width: 40, height: 333 }],
  ['GIF', () => gif(7000, 9000), { width: 7000, height: 9000 }],
  ['BMP, bottom-up', () => bmp(8000, 7000), { width: 8000, height: 7000 }],
  ['BMP, top-down', () => bmp(640, -480), { width: 640, height: 480 }],
  ['WebP, extended', () => webpExtended(12000, 5000), { width: 12000, height: 5000 }],
  ['WebP, lossless', () => webpLossless(16000, 9000), { width: 16000, height: 9000 }],
  ['WebP, lossy', () => webpLossy(16383, 4000), { width: 16383, height: 4000 }],
  ['words', () => Buffer.from('no picture'), null],
  ['a PNG cut inside its header', () => bandsPng(301, 17, 'x', [[1, 2, 3, 255]]).subarray(0, 20), null],
];

for (const [what, bytes, size] of FILES) {
  test(`${what}: ${size ? `${size.width} × ${size.height}` : 'no size'}`, () => {
    assert.deepEqual(announcedSize(new Uint8Array(bytes())), size);
  });
}
