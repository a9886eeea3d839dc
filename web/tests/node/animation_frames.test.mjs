// The frames of animated GIFs and PNGs as the page decodes them, against
// independent decoders' coalesced frames, pixel for pixel: ImageMagick's for
// GIF, Pillow's for APNG. The files are made by Pillow with partial frames
// (each cropped to what changed), transparency, every disposal, and for
// APNG both blends.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { gifFrames } from '../../site/pictures/gif_frames.js';
import { apngFrameCount, apngFrames } from '../../site/pictures/apng_frames.js';
import { PYTHON, imageMagickFrames, pillowFrames } from '../support/independent_decoders.mjs';

const MAKE = String.raw`
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
W, H = 40, 30
def frame(k, mode):
    im = Image.new(mode, (W, H), (20, 40, 200, 255) if mode == 'RGBA' else (20, 40, 200))
    d = ImageDraw.Draw(im)
    d.rectangle([3 + 4 * k, 2 + 2 * k, 14 + 4 * k, 12 + 3 * k], fill=(250, 200 - 30 * k, 10 + 40 * k, 255) if mode == 'RGBA' else (250, 200 - 30 * k, 10 + 40 * k))
    if k in (1, 2) and mode == 'RGBA':
        d.rectangle([30, 20, 37, 27], fill=(0, 0, 0, 0))
    return im
# GIF: a palette with a transparent index, every disposal.
gif = [frame(k, 'RGB').convert('P', palette=Image.ADAPTIVE, colors=16) for k in range(5)]
gif[0].save(folder + '/walk.gif', save_all=True, append_images=gif[1:], duration=[100, 50, 70, 0, 120],
            disposal=[1, 1, 2, 3, 0], loop=0, transparency=0, optimize=False)
gif[0].save(folder + '/interlaced.gif', save_all=True, append_images=gif[1:3], duration=80, loop=0, interlace=True)
# APNG: partial frames, each disposal, both blends; a frame with a hole.
png = [frame(k, 'RGBA') for k in range(5)]
png[0].save(folder + '/walk.png', save_all=True, append_images=png[1:], duration=[100, 50, 70, 40, 120],
            disposal=[0, 1, 2, 0, 1], blend=[0, 1, 0, 1, 0], loop=0)
`;

let folder;
before(() => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'tessera-animations-'));
  execFileSync(PYTHON, ['-c', MAKE, folder]);
});
after(() => rmSync(folder, { recursive: true, force: true }));

// Every frame's pixels alike: the same alpha, and the same colour where the
// pixel is not wholly transparent (whose colour no one sees).
function assertSameFrames(decoded, reference, width, height, what) {
  assert.equal(decoded.length, reference.length, `${what}: frames`);
  decoded.forEach((rgba, k) => {
    const expected = reference[k];
    for (let i = 0; i < width * height; ++i) {
      const o = 4 * i;
      const same = rgba[o + 3] === expected[o + 3] && (expected[o + 3] === 0 || [0, 1, 2].every((c) => rgba[o + c] === expected[o + c]));
      if (!same)
        assert.fail(`${what}, frame ${k + 1}: pixel (${i % width}, ${Math.floor(i / width)}) is ${[...rgba.subarray(o, o + 4)]}, the reference ${[...expected.subarray(o, o + 4)]}`);
    }
  });
}

for (const name of ['walk.gif', 'interlaced.gif']) {
  test(`${name}: every frame as ImageMagick coalesces it`, async () => {
    const file = path.join(folder, name);
    const decoded = gifFrames(new Uint8Array(readFileSync(file)));
    assert.equal(decoded.error, undefined);
    const reference = await imageMagickFrames(file);
    assert.ok(reference.length > 1, 'ImageMagick gave frames');
    assertSameFrames(decoded.frames.map((f) => f.rgba), reference, decoded.width, decoded.height, name);
  });
}

test('walk.gif: each frame\'s delay, a delay of 0 played as 100 ms', () => {
  const decoded = gifFrames(new Uint8Array(readFileSync(path.join(folder, 'walk.gif'))));
  assert.deepEqual(decoded.frames.map((f) => f.delay), [100, 50, 70, 100, 120]);
});

test('walk.png: every frame as Pillow composites it, disposals and blends', async () => {
  const file = path.join(folder, 'walk.png');
  const bytes = new Uint8Array(readFileSync(file));
  assert.equal(apngFrameCount(bytes), 5);
  const decoded = await apngFrames(bytes);
  assert.equal(decoded.error, undefined);
  const reference = await pillowFrames(file, 'RGBA');
  assertSameFrames(decoded.frames.map((f) => f.rgba), reference.frames, decoded.width, decoded.height, 'walk.png');
  assert.deepEqual(decoded.frames.map((f) => f.delay), [100, 50, 70, 40, 120]);
});

test('a still PNG and a cut-short GIF', async () => {
  const still = path.join(folder, 'still.png');
  execFileSync(PYTHON, ['-c', 'import sys; from PIL import Image; Image.new("RGB", (4, 4)).save(sys.argv[1])', still]);
  assert.equal(apngFrameCount(new Uint8Array(readFileSync(still))), 0);
  const gif = new Uint8Array(readFileSync(path.join(folder, 'walk.gif')));
  assert.ok(gifFrames(gif.subarray(0, 12)).error);
});
