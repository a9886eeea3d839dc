// Pictures of other sizes are fitted to 224 x 283, by crop to fill (centred,
// moved by keys or by dragging, zoomed), by fitting inside on bars, or by
// stretching, with transparent parts put on white; each fitted input
// converts, and to what the native program makes of it.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from '../support/native.mjs';
import {
  choosePicture,
  convert,
  currentInput,
  dropPicture,
  readDownload,
  waitForPreparedInput,
} from '../support/page_driver.mjs';
import { PNG } from 'pngjs';

import { HEIGHT, WIDTH, bandsJpeg, bandsPng } from '../support/pictures.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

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
  tolerance: 8, // the filter's reach, far from any edge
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

// Presses a key on the crop frame, as often as asked.
async function pressOnFrame(page, key, times = 1, shift = false) {
  await page.focus('#crop-frame');
  if (shift) await page.keyboard.down('Shift');
  for (let i = 0; i < times; ++i) await page.keyboard.press(key);
  if (shift) await page.keyboard.up('Shift');
}

const inputFile = currentInput;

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

    // The frame to the left and to the right end, by the arrow keys.
    await pressOnFrame(page, 'ArrowLeft', 10, true);
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /^crop 0 % from the left, zoom 1\.0×$/);
    assertProbes(await inputFile(page), [[40, 140, RED], [180, 140, GREEN]], tol, 'crop at the left');
    await pressOnFrame(page, 'ArrowRight', 20, true);
    assertProbes(await inputFile(page), [[40, 140, BLUE], [180, 140, WHITE]], tol, 'crop at the right');
    await convertAndCompare(page, 'crop at the right');

    // Zoomed in twice (1.25 x 1.25) at the right: the frame is 286.7 wide,
    // and all of it lies in the clear band and the blue one.
    await pressOnFrame(page, '+', 2);
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /zoom 1\.6×$/);
    assertProbes(await inputFile(page), [[20, 140, BLUE], [200, 140, WHITE]], tol, 'zoomed crop');

    // Home, End and the page keys put the frame along its travel.
    await pressOnFrame(page, 'Home');
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /^crop 0 % from the left/);
    await pressOnFrame(page, 'PageDown', 3);
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /^crop 30 % from the left/);
    await pressOnFrame(page, 'End');
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /^crop 100 % from the left/);
    await pressOnFrame(page, 'PageUp');
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /^crop 90 % from the left/);
    await pressOnFrame(page, 'End');
    assert.equal(
      await page.$eval('#zoom-value', (output) => output.textContent),
      await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')),
      'the frame\'s value is shown as text too',
    );

    // Ctrl with the wheel zooms, by as much as the wheel turned: a notch of
    // 100 pixels out by e^-0.2, from 1.5625 to 1.279.
    const zoomShown = () => page.$eval('#crop-frame', (f) => /zoom ([0-9.]+)×$/.exec(f.getAttribute('aria-valuetext'))[1]);
    await page.$eval('#crop-stage', (stage) => {
      const r = stage.getBoundingClientRect();
      const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true };
      stage.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: 100, ctrlKey: true }));
    });
    assert.equal(await zoomShown(), '1.3', 'Ctrl and the wheel zoom out');
    await pressOnFrame(page, '+', 2);
    await pressOnFrame(page, '-', 1);
    await pressOnFrame(page, '+', 1);

    // The zoom stops where the frame covers 224 x 283 of the picture's pixels.
    await pressOnFrame(page, '+', 10);
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /zoom 2\.0×$/);
    assert.equal(await page.$eval('#zoom-in', (b) => b.disabled), true, 'no zooming past the pixels');

    await page.click('#fit-stretch');
    assert.equal(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-disabled')), 'true', 'no crop to move');
    assert.equal(await page.$eval('#crop-help', (hint) => hint.hidden), true, 'no word of dragging');
    const probes = [[28, 140, RED], [84, 140, GREEN], [140, 140, BLUE], [196, 140, WHITE], [196, 5, WHITE]];
    assertProbes(await inputFile(page), probes, tol, 'stretch');
    await convertAndCompare(page, 'stretch');

    // Fit inside: the whole picture, 224 x 142, between bars of the colour
    // chosen, 70 rows above and 71 below.
    await page.click('#fit-inside');
    await page.$eval('#bar-colour', (input) => {
      input.value = '#ff00ff';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const inside = [[112, 10, MAGENTA], [112, 275, MAGENTA], [28, 140, RED], [196, 140, WHITE]];
    assertProbes(await inputFile(page), inside, tol, 'fit inside');
    assert.equal(await page.$$eval('input[name="bar-swatch"]:checked', (checked) => checked.length), 0, 'no swatch is magenta');
    await convertAndCompare(page, 'fit inside');

    // A screen colour's swatch: the bars in 6 blue exactly, which the
    // dithering can draw as it is.
    await page.click('#bar-swatch-6');
    assert.equal(await page.$eval('#bar-colour', (input) => input.value), '#1a34ff');
    assert.equal(await page.$eval('#bar-swatch-6', (radio) => radio.checked), true);
    const blueBars = [[112, 10, [26, 52, 255]], [112, 275, [26, 52, 255]], [28, 140, RED]];
    assertProbes(await inputFile(page), blueBars, 0, 'bars in a screen colour');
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

    // Dragging the picture up by as many screen pixels as 100 of its own
    // moves the frame down it by as much: rows 524.5 to 807.5 show. At zoom
    // 1 the frame shows the picture's whole width, 224 pixels.
    const frame = await page.$('#crop-frame');
    await frame.evaluate((element) => element.scrollIntoView({ block: 'center' }));
    const box = await frame.boundingBox();
    const scale = box.width / picture.width;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 50 * scale, { steps: 4 });
    await page.mouse.move(x, y - 100 * scale, { steps: 4 });
    await page.mouse.up();
    const travel = await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext'));
    // 100 of the 849 rows the frame can travel, on from the middle.
    assert.match(travel, /^crop 6[12] % from the top, zoom 1\.0×$/);
    assertProbes(await inputFile(page), [[112, 10, MAGENTA], [112, 100, CYAN], [112, 270, CYAN]], tol, 'dragged crop');
    await convertAndCompare(page, 'dragged crop');

    await page.click('#fit-stretch');
    const probes = [[112, 35, YELLOW], [112, 106, MAGENTA], [112, 176, CYAN], [112, 247, GREY]];
    assertProbes(await inputFile(page), probes, tol, 'stretch');
    await convertAndCompare(page, 'stretch');
  });

  // Every alpha from 0 to 255 under colours of every level: each pixel of
  // the input is the file's straight colour put on white and rounded to the
  // nearest, worked here from the file's own values. Through a canvas, which
  // keeps colours premultiplied, most of them would come back off by some.
  test('a semi-transparent PNG is put on white exactly', async () => {
    const { page } = shared.session;
    const png = new PNG({ width: WIDTH, height: HEIGHT, colorType: 6 });
    let seed = 2027;
    for (let p = 0; p < WIDTH * HEIGHT; ++p) {
      for (let c = 0; c < 3; ++c) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        png.data[4 * p + c] = seed >>> 24;
      }
      png.data[4 * p + 3] = p % 256;
    }
    const file = path.join(shared.scratch, 'veiled.png');
    await writeFile(file, PNG.sync.write(png));
    await page.click('#fit-crop');
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'veiled-input.ppm');
    assert.match(await page.$eval('#picture-note', (note) => note.textContent), /transparent parts are put on white/);
    const input = await inputFile(page);
    assert.equal(input.length, P6_HEADER.length + WIDTH * HEIGHT * 3);
    for (let p = 0; p < WIDTH * HEIGHT; ++p) {
      const a = png.data[4 * p + 3];
      for (let c = 0; c < 3; ++c) {
        const expected = Math.floor((png.data[4 * p + c] * a + 255 * (255 - a) + 127) / 255);
        const shown = input[P6_HEADER.length + 3 * p + c];
        if (shown !== expected) {
          assert.fail(`pixel (${p % WIDTH}, ${Math.floor(p / WIDTH)}) channel ${c}, alpha ${a}: ${shown}, not ${expected}`);
        }
      }
    }
  });

  // A 283 x 224 picture turned a quarter is 224 x 283: stretched, the
  // converter's input is its pixels exactly, which are worked out here.
  test('a quarter turn, right and (three times) left, pixel for pixel', async () => {
    const { page } = shared.session;
    const width = HEIGHT;
    const height = WIDTH;
    const png = new PNG({ width, height, colorType: 2 });
    let seed = 90;
    for (let p = 0; p < width * height; ++p) {
      for (let c = 0; c < 3; ++c) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        png.data[4 * p + c] = seed >>> 24;
      }
      png.data[4 * p + 3] = 255;
    }
    const file = path.join(shared.scratch, 'lying.png');
    await writeFile(file, PNG.sync.write(png));
    await page.click('#fit-stretch');
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'lying-input.ppm');
    // Output pixel (x, y) of a turn right is the file's (y, height - 1 - x);
    // of a turn left, (width - 1 - y, x).
    const assertTurned = async (source, what) => {
      const input = await inputFile(page);
      for (let y = 0; y < HEIGHT; ++y)
        for (let x = 0; x < WIDTH; ++x) {
          const [sx, sy] = source(x, y);
          const expected = [...png.data.subarray(4 * (sy * width + sx), 4 * (sy * width + sx) + 3)];
          const shown = [...input.subarray(P6_HEADER.length + 3 * (y * WIDTH + x), P6_HEADER.length + 3 * (y * WIDTH + x) + 3)];
          if (shown.some((v, c) => v !== expected[c])) assert.fail(`${what}: pixel (${x}, ${y}) is ${shown}, not ${expected}`);
        }
    };
    await page.click('#turn-right');
    await page.waitForFunction(() => /224 × 283, turned 90° right/.test(document.getElementById('picture-name').textContent));
    await assertTurned((x, y) => [y, height - 1 - x], 'turned right');
    await convertAndCompare(page, 'turned right');
    await page.click('#turn-right');
    await page.waitForFunction(() => /283 × 224, turned 180°/.test(document.getElementById('picture-name').textContent));
    await page.click('#turn-right');
    await page.waitForFunction(() => /224 × 283, turned 90° left/.test(document.getElementById('picture-name').textContent));
    await assertTurned((x, y) => [width - 1 - y, x], 'turned left');
  });
});
