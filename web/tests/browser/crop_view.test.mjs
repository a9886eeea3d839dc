// The crop editor as an artist works with it: the editor and the input it
// makes in view together, side by side (the input small on a phone, clear
// of the frame); the frame filling most of the editor at any zoom, the picture
// magnified under it; Ctrl and the wheel zooming smoothly by small steps, a
// plain wheel scrolling the page; in Chromium, whose touch input the tests
// can drive, two fingers pinching and one finger left to the page.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { BROWSER_KIND } from '../support/browser.mjs';
import { choosePicture, cropEdges as numbers, currentInput, typeCropEdge as typeNumber, waitForPreparedInput } from '../support/page_driver.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

// A photo's size: at zoom 1 the frame covers 1583 × 2000 of it, at the most
// 224 × 283, 7.07 times smaller.
const PHOTO = { width: 3000, height: 2000 };
const BANDS = [
  [200, 30, 30, 255],
  [30, 200, 30, 255],
  [30, 30, 200, 255],
  [240, 240, 240, 255],
  [20, 20, 20, 255],
];
const FRAME_SHARE_AT_LEAST = 0.75;

const rectOf = (page, id) =>
  page.$eval(`#${id}`, (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });
const zoomOf = async (page) => Number(await page.$eval('#crop-frame', (frame) => frame.dataset.zoom));

function assertInView(rect, viewport, what) {
  assert.ok(
    // Within a pixel: the layout places boxes at fractions of one.
    rect.left > -1 && rect.top > -1 && rect.right < viewport.width + 1 && rect.bottom < viewport.height + 1,
    `${what} (${JSON.stringify(rect)}) is not all in a ${viewport.width} × ${viewport.height} window`,
  );
}

// A page of its own with the photo in its crop editor.
async function openWithPhoto(shared, prefix) {
  await openSiteSession(shared, prefix);
  const file = path.join(shared.scratch, 'photo.png');
  await writeFile(file, bandsPng(PHOTO.width, PHOTO.height, 'x', BANDS));
  await choosePicture(shared.session.page, file);
  await waitForPreparedInput(shared.session.page, 'photo-input.ppm');
}

async function showEditor(page) {
  await page.$eval('#crop-editor', (editor) => editor.scrollIntoView({ block: 'start' }));
}

describe('the crop editor', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openWithPhoto(shared, 'tessera-web-crop-view-'));
  after(() => closeSiteSession(shared));

  for (const viewport of [
    { width: 1280, height: 800, inset: false },
    { width: 390, height: 844, inset: true },
    { width: 320, height: 568, inset: true },
  ]) {
    test(`at ${viewport.width} × ${viewport.height}: the editor and the input in view together`, async () => {
      const { page } = shared.session;
      await page.setViewport({ width: viewport.width, height: viewport.height });
      // The window at its new size, and its resize handled: the page lays
      // itself out in the frame after the resize event.
      await page.waitForFunction((width) => window.innerWidth === width, { timeout: 10_000 }, viewport.width);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.waitForFunction(
        (inset) => document.getElementById('crop-and-input').classList.contains(inset ? 'inset' : 'side'),
        { timeout: 10_000 },
        viewport.inset,
      );
      await showEditor(page);
      const stage = await rectOf(page, 'crop-stage');
      const input = await rectOf(page, 'input-canvas');
      assertInView(stage, viewport, 'the editor');
      assertInView(input, viewport, 'the input');
      // Beside it, small on a phone, and never over the frame's corner.
      assert.ok(input.left >= stage.right, 'beside it');
      const frame = await rectOf(page, 'crop-frame');
      assert.ok(input.left >= frame.right || input.top >= frame.bottom, `the frame wholly in view ${JSON.stringify([frame, input, stage])}`);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
    });
  }

  test('the frame fills most of the editor at every zoom, the picture magnified under it', async () => {
    const { page } = shared.session;
    await page.setViewport({ width: 1280, height: 800 });
    await showEditor(page);
    await page.focus('#crop-frame');
    for (const presses of [0, 3, 20]) {
      for (let i = 0; i < presses; ++i) await page.keyboard.press('+');
      const stage = await rectOf(page, 'crop-stage');
      const frame = await rectOf(page, 'crop-frame');
      const share = Math.max(frame.width / stage.width, frame.height / stage.height);
      assert.ok(share >= FRAME_SHARE_AT_LEAST, `after ${presses} presses the frame is ${share} of the editor`);
    }
    assert.ok(Math.abs((await zoomOf(page)) - (PHOTO.height * 224) / 283 / 224) < 1e-9, 'at the most zoom');
    // The frame covers 224 of the picture's pixels across, shown larger.
    const frame = await rectOf(page, 'crop-frame');
    assert.ok(frame.width > 224, `each pixel shown ${frame.width / 224} screen pixels wide`);
    await page.keyboard.press('Home');
    for (let i = 0; i < 30; ++i) await page.keyboard.press('-');
    assert.equal(await zoomOf(page), 1);
  });

  test('Ctrl and the wheel zoom by small steps; a plain wheel scrolls the page', async () => {
    const { page } = shared.session;
    await page.setViewport({ width: 1280, height: 800 });
    await showEditor(page);
    const stage = await rectOf(page, 'crop-stage');
    await page.mouse.move(stage.left + stage.width / 2, stage.top + stage.height / 2);
    const zooms = [await zoomOf(page)];
    await page.keyboard.down('Control');
    for (let i = 0; i < 10; ++i) {
      await page.mouse.wheel({ deltaY: -10 });
      await page.waitForFunction((last) => Number(document.getElementById('crop-frame').dataset.zoom) !== last, {}, zooms.at(-1));
      zooms.push(await zoomOf(page));
    }
    await page.keyboard.up('Control');
    for (let i = 1; i < zooms.length; ++i) {
      const step = zooms[i] / zooms[i - 1];
      assert.ok(step > 1 && step < 1.05, `wheel step ${i}: zoom ×${step}`);
    }
    assert.ok(zooms.at(-1) > 1.1, `ten small steps zoom to ${zooms.at(-1)}`);

    const before = { zoom: await zoomOf(page), scroll: await page.evaluate(() => window.scrollY) };
    assert.ok(before.scroll > 0, 'the page is scrolled down to the editor');
    await page.mouse.wheel({ deltaY: -120 });
    await page.waitForFunction((y) => window.scrollY < y, { timeout: 10_000 }, before.scroll);
    assert.equal(await zoomOf(page), before.zoom, 'a plain wheel leaves the zoom');
  });

  test('two fingers pinch the picture; one finger is the page’s', { skip: BROWSER_KIND !== 'chromium' && 'touch input is driven in Chromium only' }, async () => {
    const { page } = shared.session;
    await page.setViewport({ width: 390, height: 844 });
    const client = await page.createCDPSession();
    // Touch input as a phone's, without the reload that a viewport with
    // touch would bring.
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 2 });
    await showEditor(page);
    await page.focus('#crop-frame');
    for (let i = 0; i < 30; ++i) await page.keyboard.press('-');
    const stage = await rectOf(page, 'crop-stage');
    const x = stage.left + stage.width / 2;
    const y = stage.top + stage.height / 2;
    const touch = (type, points) => client.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const pair = (spread) => [
      { x: x - spread / 2, y, id: 1 },
      { x: x + spread / 2, y, id: 2 },
    ];
    await touch('touchStart', pair(40));
    for (const spread of [50, 60, 70, 80]) await touch('touchMove', pair(spread));
    await touch('touchEnd', []);
    assert.ok(Math.abs((await zoomOf(page)) - 2) < 1e-9, `the spread from 40 to 80 pixels zooms twice: ${await zoomOf(page)}`);

    const crop = await page.$eval('#crop-frame', (frame) => frame.getAttribute('aria-valuetext'));
    await touch('touchStart', [{ x, y, id: 3 }]);
    for (let step = 1; step <= 4; ++step) await touch('touchMove', [{ x: x + 10 * step, y: y - 10 * step, id: 3 }]);
    await touch('touchEnd', []);
    assert.equal(await page.$eval('#crop-frame', (frame) => frame.getAttribute('aria-valuetext')), crop, 'one finger leaves the crop');
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    await client.detach();
    await page.setViewport({ width: 1400, height: 1000 });
  });
});

describe('the crop as numbers', () => {
  const shared = {}; // scratch, server, browser, session
  const P6_HEADER = 'P6\n224 283\n255\n';
  const rgbAt = (p6, x, y) => [...p6.subarray(P6_HEADER.length + (y * 224 + x) * 3, P6_HEADER.length + (y * 224 + x) * 3 + 3)];
  before(() => openWithPhoto(shared, 'tessera-web-crop-numbers-'));
  after(() => closeSiteSession(shared));

  test('the frame shows its edges in the picture’s pixels, and takes them typed in', async () => {
    const { page } = shared.session;
    // Centred at zoom 1: 2000 × 283/224 wide is 1583.0, from 708.5.
    assert.deepEqual(await numbers(page), { left: '708', top: '0', width: '1583', height: '2000' });
    await typeNumber(page, 'width', '800');
    await typeNumber(page, 'left', '100');
    await typeNumber(page, 'top', '50');
    // 800 wide sets 800 × 283/224 = 1010.7 high; the frame zooms 1583.0/800.
    assert.deepEqual(await numbers(page), { left: '100', top: '50', width: '800', height: '1011' });
    assert.match(await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext')), /zoom 2\.0×$/);
    // Columns 100 to 900 of the picture: its first band ends at 600, which
    // is column (600 − 100) × 224/800 = 140 of the input.
    const input = await currentInput(page);
    const near = (rgb, band, what) => assert.ok(rgb.every((v, c) => Math.abs(v - BANDS[band][c]) <= 8), `${what}: ${rgb}`);
    near(rgbAt(input, 40, 140), 0, 'left of column 140');
    near(rgbAt(input, 200, 140), 1, 'right of column 140');

    // A height sets the width; past the edge the frame stays on the picture.
    await typeNumber(page, 'height', '566');
    assert.deepEqual(await numbers(page), { left: '100', top: '50', width: '448', height: '566' });
    await typeNumber(page, 'left', '5000');
    assert.equal((await numbers(page)).left, String(3000 - 448));
    // Nothing sensible: the number the frame has comes back, the frame unmoved.
    for (const text of ['-5', '0']) {
      await typeNumber(page, 'width', text);
      assert.deepEqual(await numbers(page), { left: '2552', top: '50', width: '448', height: '566' }, text);
    }
  });

  test('the numbers follow the frame as it moves, and turn with the picture', async () => {
    const { page } = shared.session;
    await page.focus('#crop-frame');
    await page.keyboard.press('Home');
    assert.equal((await numbers(page)).left, '0');
    await typeNumber(page, 'left', '1000');
    await typeNumber(page, 'top', '700');
    const before = await numbers(page);
    assert.deepEqual(before, { left: '1000', top: '700', width: '448', height: '566' });
    const centre = (n) => ({ x: Number(n.left) + Number(n.width) / 2, y: Number(n.top) + Number(n.height) / 2 });
    const was = centre(before);
    await page.click('#turn-right');
    await page.waitForFunction(() => /2000 × 3000, turned 90° right/.test(document.getElementById('picture-name').textContent));
    await waitForPreparedInput(page, 'photo-input.ppm');
    // The point at (x, y) of the picture lies, turned right, at (2000 − y, x),
    // here with room around it for the frame, of the same zoom, to lie there.
    const now = centre(await numbers(page));
    assert.ok(Math.abs(now.x - (PHOTO.height - was.y)) <= 1 && Math.abs(now.y - was.x) <= 1, `${JSON.stringify(was)} turned is ${JSON.stringify(now)}`);
    // Other fits take the whole picture: no numbers to type.
    await page.click('#fit-stretch');
    assert.equal(await page.$eval('#crop-numbers', (box) => box.hidden), true);
    await page.click('#fit-crop');
    assert.equal(await page.$eval('#crop-numbers', (box) => box.hidden), false);
    assert.deepEqual(shared.session.problems, []);
  });
});
