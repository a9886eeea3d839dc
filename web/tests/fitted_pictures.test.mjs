// Pictures of other sizes are fitted to 224 x 283, by crop to fill (centred,
// or moved) or by stretching, with transparent parts put on white; each
// fitted input converts, and to what the native program makes of it.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from './support/native.mjs';
import { choosePicture, convert, dropPicture, readDownload, waitForPreparedInput } from './support/page_driver.mjs';
import { HEIGHT, WIDTH, bandsJpeg, bandsPng } from './support/pictures.mjs';
import { closeSiteSession, openSiteSession } from './support/site_session.mjs';

const SCREEN_FILE_BYTES = 9074;
const P6_HEADER = `P6\n${WIDTH} ${HEIGHT}\n255\n`;

const RED = [255, 0, 0, 255];
const GREEN = [0, 160, 0, 255];
const BLUE = [0, 0, 255, 255];
const CLEAR = [0, 0, 0, 0];
const WHITE = [255, 255, 255, 255];
const YELLOW = [255, 255, 0, 255];
const MAGENTA = [255, 0, 255, 255];
const CYAN = [0, 255, 255, 255];
const GREY = [40, 40, 40, 255];

// 896 x 566 is 4 x 224 by 2 x 283: cropped to fill, half its width shows;
// stretched, each of its four bands of 224 pixels becomes 56 wide. The last
// band is transparent, which comes out white.
const WIDE_PNG = {
  name: 'wide',
  width: 896,
  height: 566,
  axis: 'x',
  bands: [RED, GREEN, BLUE, CLEAR],
  tolerance: 8, // smoothing in the scaling, far from any edge
};
// 224 x 1132 is 4 x 283 high: cropped, rows 424.5 to 707.5 show when
// centred; stretched, each band of 283 rows becomes some 71 high.
const TALL_JPEG = {
  name: 'tall',
  width: 224,
  height: 1132,
  axis: 'y',
  bands: [YELLOW, MAGENTA, CYAN, GREY],
  tolerance: 40, // the JPEG's own loss as well
};

function pixelAt(p6, x, y) {
  const i = P6_HEADER.length + (y * WIDTH + x) * 3;
  return [...p6.subarray(i, i + 3)];
}

// Each probe is [x, y, colour] in the fitted picture.
function assertProbes(p6, probes, tolerance, what) {
  assert.equal(p6.subarray(0, P6_HEADER.length).toString('latin1'), P6_HEADER, `${what}: a 224 × 283 P6 file`);
  assert.equal(p6.length, P6_HEADER.length + WIDTH * HEIGHT * 3, `${what}: size`);
  for (const [x, y, colour] of probes) {
    const shown = pixelAt(p6, x, y);
    const off = shown.some((value, c) => Math.abs(value - colour[c]) > tolerance);
    assert.ok(!off, `${what}: pixel (${x}, ${y}) is ${shown}, not near ${colour.slice(0, 3)}`);
  }
}

async function setCropPosition(page, value) {
  await page.$eval(
    '#crop-position',
    (slider, value) => {
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );
}

async function inputFile(page) {
  // A fitted input is redrawn on the next frame after a change.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return (await readDownload(page, 'download-input')).bytes;
}

describe('a picture of another size on the page', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-fit-'));

  after(() => closeSiteSession(shared));

  // Converts the input on offer; the page's screen file is the program's for
  // that same input.
  async function convertAndCompare(page, what) {
    const input = await inputFile(page);
    const native = convertNatively(input);
    assert.match(await convert(page), /done$/, what);
    const screen = await readDownload(page, 'download-screen');
    assert.equal(screen.bytes.length, SCREEN_FILE_BYTES, what);
    assert.ok(screen.bytes.equals((await native).screenFile), `${what}: the program's screen file`);
  }

  test('a PNG, chosen: crop to fill, centred and moved, and stretch', async () => {
    const { page } = shared.session;
    const picture = WIDE_PNG;
    const file = path.join(shared.scratch, `${picture.name}.png`);
    await writeFile(file, bandsPng(picture.width, picture.height, picture.axis, picture.bands));
    await choosePicture(page, file);
    await waitForPreparedInput(page, `${picture.name}-input.ppm`);
    assert.match(await page.$eval('#picture-name', (e) => e.textContent), /896 × 566, fitted to 224 × 283/);
    assert.equal(await page.$eval('#fit-crop', (e) => e.checked), true, 'crop to fill comes first');

    const tol = picture.tolerance;
    assertProbes(await inputFile(page), [[40, 20, GREEN], [40, 260, GREEN], [180, 140, BLUE]], tol, 'centred crop');
    await convertAndCompare(page, 'centred crop');

    await setCropPosition(page, 0);
    assertProbes(await inputFile(page), [[40, 140, RED], [180, 140, GREEN]], tol, 'crop at the left');
    await setCropPosition(page, 1000);
    assertProbes(await inputFile(page), [[40, 140, BLUE], [180, 140, WHITE]], tol, 'crop at the right');

    await page.click('#fit-stretch');
    assert.equal(await page.$eval('#crop-position', (e) => e.disabled), true, 'no crop to move');
    const probes = [[28, 140, RED], [84, 140, GREEN], [140, 140, BLUE], [196, 140, WHITE], [196, 5, WHITE]];
    assertProbes(await inputFile(page), probes, tol, 'stretch');
    await convertAndCompare(page, 'stretch');
  });

  test('a JPEG, dropped: crop to fill, moved by dragging, and stretch', async () => {
    const { page } = shared.session;
    const picture = TALL_JPEG;
    await page.click('#fit-crop');
    const bytes = bandsJpeg(picture.width, picture.height, picture.axis, picture.bands);
    await dropPicture(page, `${picture.name}.jpg`, bytes, 'image/jpeg');
    await waitForPreparedInput(page, `${picture.name}-input.ppm`);
    assert.match(await page.$eval('#picture-name', (e) => e.textContent), /224 × 1132, fitted to 224 × 283/);

    const tol = picture.tolerance;
    assertProbes(await inputFile(page), [[20, 60, MAGENTA], [200, 220, CYAN]], tol, 'centred crop');

    // Dragging the shown input up by 200 screen pixels (100 of the picture's
    // at 2x) moves the crop down by as much: rows 524.5 to 807.5 show.
    const canvas = await page.$('#input-canvas');
    await canvas.evaluate((element) => element.scrollIntoView({ block: 'center' }));
    const box = await canvas.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 100, { steps: 4 });
    await page.mouse.move(x, y - 200, { steps: 4 });
    await page.mouse.up();
    const moved = Number(await page.$eval('#crop-position', (e) => e.value));
    assert.ok(Math.abs(moved - 618) <= 2, `the crop position is ${moved}`);
    assertProbes(await inputFile(page), [[112, 10, MAGENTA], [112, 100, CYAN], [112, 270, CYAN]], tol, 'dragged crop');
    await convertAndCompare(page, 'dragged crop');

    await page.click('#fit-stretch');
    const probes = [[112, 35, YELLOW], [112, 106, MAGENTA], [112, 176, CYAN], [112, 247, GREY]];
    assertProbes(await inputFile(page), probes, tol, 'stretch');
    await convertAndCompare(page, 'stretch');
  });
});
