// The page's own PNG decoder, for pictures with transparency, against an
// independent one (pngjs) on files of every colour type, bit depth, filter
// and interlacing, with and without tRNS; and damaged files refused.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { PNG } from 'pngjs';

import { crc32 } from '../../site/pictures/crc32.js';
import { decodePng, pngHasTransparency } from '../../site/pictures/png_decode.js';

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const ADAM7 = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
];

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Packs rows of raw samples (numbers at the file's depth) and filters each
// row with the filter type its number gives (y mod 5), as an encoder may.
function passBytes(samples, columns, rows, channels, depth, firstFilter) {
  const bitsPerPixel = channels * depth;
  const rowBytes = Math.ceil((columns * bitsPerPixel) / 8);
  const step = Math.max(1, bitsPerPixel >> 3);
  const raw = [];
  for (let y = 0; y < rows; ++y) {
    const row = new Uint8Array(rowBytes);
    for (let s = 0; s < columns * channels; ++s) {
      const v = samples[y * columns * channels + s];
      if (depth === 16) {
        row[2 * s] = v >> 8;
        row[2 * s + 1] = v & 0xff;
      } else if (depth === 8) {
        row[s] = v;
      } else {
        const perByte = 8 / depth;
        row[Math.floor(s / perByte)] |= v << (8 - depth * ((s % perByte) + 1));
      }
    }
    raw.push(row);
  }
  const out = [];
  for (let y = 0; y < rows; ++y) {
    const filter = (firstFilter + y) % 5;
    const row = raw[y];
    const up = y > 0 ? raw[y - 1] : new Uint8Array(rowBytes);
    const line = new Uint8Array(rowBytes + 1);
    line[0] = filter;
    for (let x = 0; x < rowBytes; ++x) {
      const a = x >= step ? row[x - step] : 0;
      const b = up[x];
      const c = x >= step ? up[x - step] : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      line[1 + x] = (row[x] - predicted) & 0xff;
    }
    out.push(line);
  }
  return out;
}

// A PNG of the given samples (all pixels, row by row), optionally interlaced.
function encode({ width, height, colourType, depth, interlace, samples, palette, trns }) {
  const channels = CHANNELS[colourType];
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colourType;
  header[12] = interlace ? 1 : 0;
  const lines = [];
  const passes = interlace ? ADAM7 : [[0, 0, 1, 1]];
  passes.forEach(([x0, y0, dx, dy], pass) => {
    const columns = width > x0 ? Math.ceil((width - x0) / dx) : 0;
    const rows = height > y0 ? Math.ceil((height - y0) / dy) : 0;
    if (columns === 0 || rows === 0) return;
    const taken = [];
    for (let r = 0; r < rows; ++r)
      for (let c = 0; c < columns; ++c) {
        const at = ((y0 + r * dy) * width + x0 + c * dx) * channels;
        taken.push(...samples.slice(at, at + channels));
      }
    lines.push(...passBytes(taken, columns, rows, channels, depth, pass));
  });
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header)];
  if (palette) parts.push(chunk('PLTE', palette));
  if (trns) parts.push(chunk('tRNS', trns));
  parts.push(chunk('IDAT', zlib.deflateSync(Buffer.concat(lines.map((l) => Buffer.from(l))))));
  parts.push(chunk('IEND', Buffer.alloc(0)));
  return new Uint8Array(Buffer.concat(parts));
}

function randomSamples(count, depth, seed, limit = 1 << depth) {
  const out = [];
  for (let i = 0; i < count; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    out.push((seed >>> 8) % limit);
  }
  return out;
}

const cases = [];
for (const [colourType, depths] of [
  [0, [1, 2, 4, 8, 16]],
  [2, [8, 16]],
  [3, [1, 2, 4, 8]],
  [4, [8, 16]],
  [6, [8, 16]],
]) {
  for (const depth of depths)
    for (const interlace of [false, true])
      for (const [width, height] of [
        [1, 1],
        [5, 3],
        [13, 9],
      ]) {
        for (const keyed of colourType === 4 || colourType === 6 ? [false] : [false, true]) {
          cases.push({ colourType, depth, interlace, width, height, keyed });
        }
      }
}

function build({ colourType, depth, interlace, width, height, keyed }) {
  const channels = CHANNELS[colourType];
  const seed = colourType * 1000 + depth * 100 + width * 10 + height + (interlace ? 7 : 0);
  const entries = Math.min(1 << depth, 20);
  const samples = randomSamples(width * height * channels, depth, seed, colourType === 3 ? entries : 1 << depth);
  let palette = null;
  let trns = null;
  if (colourType === 3) {
    palette = new Uint8Array(randomSamples(3 * entries, 8, seed + 1));
    if (keyed) trns = new Uint8Array(randomSamples(Math.max(1, entries - 3), 8, seed + 2));
  } else if (keyed) {
    // The key is the first pixel's colour, so that some pixels match it.
    trns = new Uint8Array(2 * (colourType === 0 ? 1 : 3));
    for (let c = 0; c < trns.length / 2; ++c) {
      trns[2 * c] = samples[c] >> 8;
      trns[2 * c + 1] = samples[c] & 0xff;
    }
  }
  return encode({ width, height, colourType, depth, interlace, samples, palette, trns });
}

for (const c of cases) {
  const name = `colour type ${c.colourType}, ${c.depth}-bit, ${c.width} × ${c.height}${c.interlace ? ', Adam7' : ''}${c.keyed ? ', tRNS' : ''}`;
  test(name, async () => {
    const bytes = build(c);
    const expected = PNG.sync.read(Buffer.from(bytes));
    const decoded = await decodePng(bytes);
    assert.equal(decoded.error, undefined);
    assert.deepEqual([decoded.width, decoded.height], [c.width, c.height]);
    const first = decoded.rgba.findIndex((v, i) => v !== expected.data[i]);
    assert.equal(first, -1, `first difference at byte ${first} (pixel ${Math.floor(first / 4)})`);
    assert.equal(pngHasTransparency(bytes), c.colourType === 4 || c.colourType === 6 || c.keyed);
  });
}

test('a keyed colour is transparent and nothing else is', async () => {
  // Grey, 8-bit, 3 x 1: 10, 20, 10, with 10 keyed; worked by hand.
  const bytes = encode({ width: 3, height: 1, colourType: 0, depth: 8, samples: [10, 20, 10], trns: new Uint8Array([0, 10]) });
  const { rgba } = await decodePng(bytes);
  assert.deepEqual([...rgba], [0, 0, 0, 0, 20, 20, 20, 255, 0, 0, 0, 0]);
});

test('damaged files are refused with the reason', async () => {
  const good = build({ colourType: 6, depth: 8, interlace: false, width: 5, height: 3 });
  const idat = Buffer.from(good).indexOf('IDAT');
  const badCrc = good.slice();
  badCrc[idat + 6] ^= 0xff;
  const badFilter = encode({ width: 2, height: 1, colourType: 0, depth: 8, samples: [1, 2] });
  // The filter byte sits inside the zlib data: build the file by hand.
  const filtered = zlib.deflateSync(Buffer.from([9, 1, 2]));
  const header = badFilter.subarray(8, 8 + 25);
  const withBadFilter = new Uint8Array(
    Buffer.concat([Buffer.from(badFilter.subarray(0, 8)), Buffer.from(header), chunk('IDAT', filtered), chunk('IEND', Buffer.alloc(0))]),
  );
  const short = zlib.deflateSync(Buffer.from([0, 1]));
  const withShortData = new Uint8Array(
    Buffer.concat([Buffer.from(badFilter.subarray(0, 8)), Buffer.from(header), chunk('IDAT', short), chunk('IEND', Buffer.alloc(0))]),
  );
  for (const [bytes, reason] of [
    [badCrc, 'its IDAT chunk is damaged'],
    [good.subarray(0, good.length - 12), 'it is cut short: it does not end with its IEND chunk'],
    [good.subarray(0, idat + 20), 'its IDAT chunk is cut short'],
    [withBadFilter, 'its pixel data is damaged'],
    [withShortData, 'its pixel data is damaged'],
    [new Uint8Array([1, 2, 3]), 'it is not a PNG file'],
  ]) {
    assert.equal((await decodePng(bytes)).error, reason);
  }
});
