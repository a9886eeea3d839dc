// A result stays until a new one is ready: a change of crop, fit, colours
// or adjustments only marks it as of the earlier settings; Stop ends a
// conversion in flight and leaves the page as it was before; a picture
// dropped during a conversion is taken once it ends. Neutral adjustments
// leave the input byte for byte; others give the program's files for the
// adjusted input. The files on offer: the screen picture as tessera-view
// draws it at the scale chosen, the input converted and the converter's log.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively, viewNatively } from '../support/native.mjs';
import {
  choosePicture,
  convert,
  currentInput,
  dropPicture,
  pageState,
  readDownload,
  waitForPreparedInput,
} from '../support/page_driver.mjs';
import { bandsPng, decodePng } from '../support/pictures.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

// A PNG's colour type is the tenth byte of its IHDR chunk's data; 2 is RGB.
const PNG_COLOUR_TYPE_AT = 25;
const PNG_RGB = 2;

const P6_HEADER_BYTES = 15;

async function setSlider(page, id, value) {
  await page.$eval(
    `#${id}`,
    (slider, value) => {
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );
}

describe('results, settings and stopping', () => {
  const shared = {}; // scratch, server, browser, session

  before(async () => {
    await openSiteSession(shared, 'tessera-web-keep-');
    const file = path.join(shared.scratch, 'street.png');
    await writeFile(file, bandsPng(800, 600, 'x', [[180, 60, 40, 255], [60, 60, 70, 255], [210, 200, 150, 255]]));
    await choosePicture(shared.session.page, file);
    await waitForPreparedInput(shared.session.page, 'street-input.ppm');
  });

  after(() => closeSiteSession(shared));

  test('the files on offer: the screen picture as tessera-view draws it, the input, the log', async () => {
    const { page } = shared.session;
    const input = await currentInput(page);
    const native = convertNatively(input);
    assert.match(await convert(page), /done$/);
    const program = await native;
    const screen = (await readDownload(page, 'download-screen')).bytes;
    assertSameBytes(screen, program.screenFile, 'screen file');

    for (const scale of [2, 3]) {
      if (scale !== 2) {
        await page.select('#view-scale', String(scale));
        await page.waitForFunction((name) => document.getElementById('download-view').download === name, {}, `street-screen-${scale}x.png`);
      }
      const view = await readDownload(page, 'download-view');
      assert.equal(view.name, `street-screen-${scale}x.png`);
      assert.equal(view.bytes[PNG_COLOUR_TYPE_AT], PNG_RGB, 'the screen picture is an RGB PNG');
      const shown = decodePng(view.bytes);
      const drawn = decodePng(await viewNatively(screen, ['--scale', String(scale), '--border', '32']));
      assert.deepEqual([shown.width, shown.height], [drawn.width, drawn.height]);
      assert.deepEqual([shown.width, shown.height], [scale * (224 + 64), scale * (288 + 64)]);
      assertSameBytes(shown.rgba, drawn.rgba, `the screen picture at ${scale}x`);
    }
    const converted = await readDownload(page, 'download-result-input');
    assertSameBytes(converted.bytes, input, 'the input converted');
    assert.equal(converted.name, 'street-converted-input.ppm');
    const preview = await readDownload(page, 'download-preview');
    assert.equal(preview.bytes[PNG_COLOUR_TYPE_AT], PNG_RGB, 'the preview is an RGB PNG');
    // Every file on offer has a name of its own, so that none saved
    // replaces another.
    const names = await page.$$eval('a.download:not([hidden])', (links) => links.map((link) => link.download));
    assert.equal(new Set(names).size, names.length, names.join(', '));
    assert.ok(names.includes('street-input.ppm'), names.join(', '));
    const log = await readDownload(page, 'download-log');
    assert.equal(log.name, 'street-log.txt');
    assert.equal(log.bytes.toString('latin1'), program.progress, 'the log is the program’s standard error');
  });

  test('a change of settings keeps the result, marked as older', async () => {
    const { page } = shared.session;
    const before = await pageState(page);
    assert.equal(await page.$eval('#stale', (note) => note.hidden), true);
    await page.focus('#crop-frame');
    await page.keyboard.press('ArrowRight');
    await currentInput(page);
    assert.equal(await page.$eval('#stale', (note) => note.hidden), false, 'marked as of the earlier settings');
    const after = await pageState(page);
    assert.equal(after.result, before.result, 'the result stays');
    assert.deepEqual(after.downloads.slice(1), before.downloads.slice(1), 'its files stay');
    assert.equal(after.searchLog, before.searchLog, 'its log stays');
  });

  test('Stop ends a conversion and leaves the page as it was before', async () => {
    const { page } = shared.session;
    const before = await pageState(page);
    await page.click('#convert');
    await page.waitForFunction(() => !document.getElementById('stop').hidden);
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('status').textContent), { timeout: 60_000 });
    const after = await pageState(page);
    assert.deepEqual({ ...after, status: '' }, { ...before, status: '' });
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'convert', 'the focus is back on Convert');
    assert.equal(await page.$eval('#stale', (note) => note.hidden), false, 'still of the earlier settings');
    // The screen picture drawn after the stop, at another scale, is still
    // that of the result kept, as tessera-view draws its screen file.
    const kept = (await readDownload(page, 'download-screen')).bytes;
    await page.select('#view-scale', '4');
    await page.waitForFunction(() => document.getElementById('download-view').download.endsWith('-screen-4x.png'));
    const shown = decodePng((await readDownload(page, 'download-view')).bytes);
    const drawn = decodePng(await viewNatively(kept, ['--scale', '4', '--border', '32']));
    assertSameBytes(shown.rgba, drawn.rgba, 'the screen picture of the result kept, after a stop');

    // Converting again after a stop gives the files of the settings shown.
    const input = await currentInput(page);
    const native = convertNatively(input);
    assert.match(await convert(page), /done$/);
    assertSameBytes((await readDownload(page, 'download-screen')).bytes, (await native).screenFile, 'after a stop');
    assert.equal(await page.$eval('#stale', (note) => note.hidden), true, 'the new result is of the settings shown');
  });

  test('adjustments: neutral leaves the input as it is; others convert as the program converts them', async () => {
    const { page } = shared.session;
    const neutral = await currentInput(page);
    await page.click('#adjust summary');
    await setSlider(page, 'brightness', 30);
    const brighter = await currentInput(page);
    assert.ok(!brighter.equals(neutral), 'brightness changes the input');
    // Brighter everywhere (but where already white).
    let darker = 0;
    for (let i = P6_HEADER_BYTES; i < neutral.length; ++i) if (brighter[i] < neutral[i]) ++darker;
    assert.equal(darker, 0, 'no sample became darker');
    await page.click('#adjust-reset');
    assertSameBytes(await currentInput(page), neutral, 'after a reset');

    await setSlider(page, 'contrast', 25);
    await setSlider(page, 'saturation', 150);
    await setSlider(page, 'gamma', 140);
    const adjusted = await currentInput(page);
    const native = convertNatively(adjusted);
    assert.match(await convert(page), /done$/);
    assertSameBytes((await readDownload(page, 'download-screen')).bytes, (await native).screenFile, 'adjusted');
    await page.click('#adjust-reset');
  });

  test('a picture dropped during a conversion is taken once it ends', async () => {
    const { page } = shared.session;
    await page.click('#convert');
    await page.waitForFunction(() => !document.getElementById('stop').hidden);
    await dropPicture(page, 'later.png', bandsPng(300, 500, 'y', [[10, 10, 10, 255], [240, 240, 240, 255]]), 'image/png');
    const note = await page.$eval('#picture-note', (element) => (element.hidden ? '' : element.textContent));
    const status = await page.$eval('#status', (element) => element.textContent);
    if (!/done$/.test(status)) assert.match(note, /“later\.png” is taken as soon as this conversion ends/);
    await page.waitForFunction(() => /done$/.test(document.getElementById('status').textContent), { timeout: 240_000 });
    await waitForPreparedInput(page, 'later-input.ppm');
    assert.match(await page.$eval('#picture-name', (e) => e.textContent), /^later\.png: 300 × 500/);
    assert.deepEqual(shared.session.problems, []);
  });
});
