// The page's PNG writer, read back by an independent decoder (pngjs): an RGB
// file of 8 bits a sample, no alpha, with the very pixels it was given.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { PNG } from 'pngjs';

import { encodePngRgb } from '../../site/pictures/png_file.js';

for (const [width, height] of [
  [1, 1],
  [3, 2],
  [224, 283],
]) {
  test(`${width} × ${height}`, async () => {
    const rgb = new Uint8Array(width * height * 3);
    let seed = width * 7919 + height;
    for (let i = 0; i < rgb.length; ++i) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      rgb[i] = seed >>> 24;
    }
    const bytes = Buffer.from(await (await encodePngRgb(rgb, width, height)).arrayBuffer());
    // pngjs checks every chunk's CRC as it reads.
    const png = PNG.sync.read(bytes, { skipRescale: true });
    assert.deepEqual([png.width, png.height, png.colorType, png.depth, png.alpha], [width, height, 2, 8, false]);
    for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
      assert.deepEqual([...png.data.subarray(o, o + 3)], [...rgb.subarray(i, i + 3)], `pixel ${i / 3}`);
    }
  });
}
