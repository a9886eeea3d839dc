// Animated GIFs and PNGs in a sequence: each is its frames, in order, named
// for the file and their place; the frames the page makes of them are the
// frames ImageMagick (GIF) and Pillow (APNG) coalesce, pixel for pixel, put
// on white where they are transparent; the player takes their timing; and
// the zip is what tessera-frames writes from its frames.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { readDownload } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { assertNativeGivesTheZip, chooseFrames, convertSequence, stripNames } from '../support/sequence_pages.mjs';
import { PYTHON, imageMagickFrames, pillowFrames } from '../support/independent_decoders.mjs';

const run = promisify(execFile);
const HEADER = 'P6\n224 283\n255\n';

// Pillow writes frames cropped to what changed, with the disposals and
// blends given; every frame is 125 ms.
const MAKE = String.raw`
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
def frame(k, mode, colour):
    im = Image.new(mode, (224, 283), colour)
    d = ImageDraw.Draw(im)
    d.rectangle([20 + 30 * k, 40 + 20 * k, 90 + 30 * k, 140 + 25 * k], fill=(250, 200 - 40 * k, 30 + 50 * k, 255)[:len(mode)])
    d.ellipse([120, 160 - 10 * k, 200, 250], fill=(30 + 60 * k, 220, 90, 255)[:len(mode)])
    if k in (1, 2) and mode == 'RGBA':
        d.rectangle([150, 10, 210, 60], fill=(0, 0, 0, 0))
    return im
gif = [frame(k, 'RGB', (10, 30, 120)).convert('P', palette=Image.ADAPTIVE, colors=16) for k in range(4)]
gif[0].save(folder + '/walk.gif', save_all=True, append_images=gif[1:], duration=125, disposal=[1, 2, 3, 1],
            loop=0, transparency=0, optimize=False)
png = [frame(k, 'RGBA', (10, 30, 120, 255)) for k in range(3)]
png[0].save(folder + '/spin.png', save_all=True, append_images=png[1:], duration=125, disposal=[0, 1, 2],
            blend=[0, 1, 0], loop=0)
`;

// RGBA frames of 224 x 283 as the converter's inputs: put on white.
function onWhite(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    const a = rgba[i + 3];
    assert.ok(a === 0 || a === 255, 'the reference frames are opaque or transparent');
    for (let c = 0; c < 3; ++c) rgb[o + c] = a === 0 ? 255 : rgba[i + c];
  }
  return rgb;
}

describe('animations in a sequence', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-sequence-animation-', '?workers=2'));
  after(() => closeSiteSession(shared));

  test('their frames, as independent decoders coalesce them, convert as tessera-frames converts them', async () => {
    const { page } = shared.session;
    const made = await mkdtemp(path.join(shared.scratch, 'made-'));
    await run(PYTHON, ['-c', MAKE, made]);
    const gif = await readFile(path.join(made, 'walk.gif'));
    const apng = await readFile(path.join(made, 'spin.png'));
    await chooseFrames(page, shared.scratch, [
      ['walk.gif', gif],
      ['still.ppm', await readFile(SAMPLE_PPM)],
      ['spin.png', apng],
    ], 8);
    const names = ['spin-001.png', 'spin-002.png', 'spin-003.png', 'still.ppm', 'walk-001.png', 'walk-002.png', 'walk-003.png', 'walk-004.png'];
    assert.deepEqual(await stripNames(page), names);
    assert.equal(await page.$eval('#player-rate', (input) => input.value), '8');
    assert.match(await convertSequence(page), /done$/);
    const { folder } = await assertNativeGivesTheZip((await readDownload(page, 'download-zip')).bytes, shared.scratch);

    const walk = await imageMagickFrames(path.join(made, 'walk.gif'));
    assert.equal(walk.length, 4);
    const spin = await pillowFrames(path.join(made, 'spin.png'), 'RGBA');
    const expected = {
      ...Object.fromEntries(spin.frames.map((f, k) => [`spin-00${k + 1}`, f])),
      ...Object.fromEntries(walk.map((f, k) => [`walk-00${k + 1}`, f])),
    };
    for (const [name, rgba] of Object.entries(expected)) {
      const made = await readFile(path.join(folder, `${name}.ppm`));
      assertSameBytes(made.subarray(HEADER.length), onWhite(rgba), `${name}.ppm against the independent decoder`);
    }
  });
});
