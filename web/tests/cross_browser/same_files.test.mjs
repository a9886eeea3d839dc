// The same PNG gives the same files in every browser: the browsers only
// decode it, and the page's module crops, zooms and scales it. Photo-like
// PNGs of other sizes and shapes, cropped and zoomed by the same keys in
// Chromium and in Firefox, give byte for byte the same converter input and
// the same screen file, the program's for that input.

import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';

import { BROWSER_KINDS, launchBrowser } from '../support/browser.mjs';
import { convertNatively } from '../support/native.mjs';
import { choosePicture, convert, currentInput, openPage, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SITE_DIR } from '../support/paths.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { serveSite } from '../support/static_server.mjs';

// Smooth light and colour with detail of every size and a little grain, as
// a photo has: what a resampler's rounding shows on at once.
function photoPng(width, height, seed) {
  const png = new PNG({ width, height });
  let state = seed >>> 0;
  const grain = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return (state >>> 24) / 255 - 0.5;
  };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const u = x / width;
      const v = y / height;
      const ring = Math.sin(40 * Math.hypot(u - 0.6, v - 0.4));
      const i = 4 * (y * width + x);
      const channel = (base) => Math.max(0, Math.min(255, Math.round(base + 18 * grain())));
      png.data[i] = channel(128 + 100 * Math.sin(6 * u + 2 * v) + 20 * ring);
      png.data[i + 1] = channel(110 + 90 * Math.cos(5 * v - 3 * u) - 25 * ring);
      png.data[i + 2] = channel(90 + 80 * Math.sin(9 * u * v + 1) + 30 * Math.sin(70 * u));
      png.data[i + 3] = 255;
    }
  }
  return PNG.sync.write(png);
}

const PICTURES = [
  { name: 'landscape', width: 640, height: 480, seed: 1 },
  { name: 'portrait', width: 300, height: 800, seed: 2 },
  { name: 'square', width: 1024, height: 1024, seed: 3 },
];

// Zoomed in and moved off the centre, the same way in every browser.
async function cropAndZoom(page) {
  await page.focus('#crop-frame');
  for (const key of ['+', '+', '+']) await page.keyboard.press(key);
  await page.keyboard.down('Shift');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Shift');
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowUp');
}

describe('the same PNG in every browser', () => {
  const browsers = {}; // kind -> { browser, session }
  let server;
  let scratch;

  before(async () => {
    scratch = await mkdtemp(path.join(os.tmpdir(), 'tessera-web-same-'));
    server = await serveSite(SITE_DIR);
    for (const kind of BROWSER_KINDS) {
      const browser = await launchBrowser(kind);
      browsers[kind] = { browser };
      browsers[kind].session = await openPage(browser.browser, server.url);
      // The same size everywhere, so that a key moves the frame as far.
      await browsers[kind].session.page.setViewport({ width: 1280, height: 800 });
    }
  });

  after(async () => {
    for (const { browser } of Object.values(browsers)) await browser?.close();
    await server?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  for (const picture of PICTURES) {
    test(`${picture.name}, ${picture.width} × ${picture.height}, cropped and zoomed`, async () => {
      const file = path.join(scratch, `${picture.name}.png`);
      await writeFile(file, photoPng(picture.width, picture.height, picture.seed));
      const got = {};
      for (const kind of BROWSER_KINDS) {
        const { page } = browsers[kind].session;
        await choosePicture(page, file);
        await waitForPreparedInput(page, `${picture.name}-input.ppm`);
        await cropAndZoom(page);
        const input = await currentInput(page);
        const frame = await page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext'));
        assert.match(await convert(page), /done$/, kind);
        const screen = (await readDownload(page, 'download-screen')).bytes;
        got[kind] = { input, frame, screen };
      }
      const [first, ...others] = BROWSER_KINDS;
      for (const kind of others) {
        assert.equal(got[kind].frame, got[first].frame, `the frame in ${kind} and ${first}`);
        assertSameBytes(got[kind].input, got[first].input, `the input in ${kind} and ${first}`);
        assertSameBytes(got[kind].screen, got[first].screen, `the screen file in ${kind} and ${first}`);
      }
      assert.doesNotMatch(got[first].frame, /zoom 1\.0×$/, 'zoomed in');
      const program = await convertNatively(got[first].input);
      assertSameBytes(got[first].screen, program.screenFile, 'the program’s screen file');
      for (const { session } of Object.values(browsers)) assert.deepEqual(session.problems, []);
    });
  }
});
