// Colours the user fixes: the search finds the exact best of the
// combinations that keep them, with the program's rules, and the dithering
// uses them. Each conversion equals the converter's own fixed-colour
// conversion (tools/fixed_colours) byte for byte, progress lines too; "fix
// these" on a line of the log takes that line's colours; with nothing fixed
// again, the files are the program's.

import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively, convertNativelyFixed, searchLines } from '../support/native.mjs';
import { choosePicture, convert, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { decodePng, rgbFromRgba } from '../support/pictures.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

async function fix(page, colours) {
  for (const key of ['bck', 'brd', 'aux']) {
    const value = colours[key] ?? 'best';
    await page.click(`#colour-${key}-${value}`);
  }
}

async function pageFiles(page) {
  const screen = (await readDownload(page, 'download-screen')).bytes;
  const preview = rgbFromRgba(decodePng((await readDownload(page, 'download-preview')).bytes).rgba);
  const lines = await page.$$eval('#search-log li', (items) => items.map((item) => item.dataset.line));
  return { screen, preview, lines };
}

function assertSameFiles(got, program, what) {
  assertSameBytes(got.screen, program.screenFile, `${what}: screen file`);
  assertSameBytes(got.preview, program.previewRgb, `${what}: preview`);
  assert.deepEqual(got.lines, searchLines(program.progress), `${what}: progress lines`);
}

describe('colours fixed by the user', () => {
  const shared = {}; // scratch, server, browser, session
  let sample;

  before(async () => {
    await openSiteSession(shared, 'tessera-web-fixed-');
    sample = await readFile(SAMPLE_PPM);
    const file = path.join(shared.scratch, 'sample.ppm');
    await writeFile(file, sample);
    await choosePicture(shared.session.page, file);
    await waitForPreparedInput(shared.session.page, 'sample-input.ppm');
  });

  after(() => closeSiteSession(shared));

  const CHOICES = [
    { name: 'the background blue', fixed: { bck: 6 } },
    { name: 'border red and auxiliary light green', fixed: { brd: 2, aux: 13 } },
  ];
  for (const choice of CHOICES) {
    test(`${choice.name}: the converter's own conversion with those colours`, async () => {
      const { page } = shared.session;
      await fix(page, choice.fixed);
      const native = convertNativelyFixed(sample, choice.fixed);
      assert.match(await convert(page), /done$/);
      const got = await pageFiles(page);
      assertSameFiles(got, await native, choice.name);
      const register = got.screen[1];
      if (choice.fixed.bck !== undefined) assert.equal(register >> 4, choice.fixed.bck);
      if (choice.fixed.brd !== undefined) assert.equal(register & 7, choice.fixed.brd);
      if (choice.fixed.aux !== undefined) assert.equal(got.screen[0] >> 4, choice.fixed.aux);
    });
  }

  test('"fix these" takes a line\'s colours, which then give that conversion', async () => {
    const { page } = shared.session;
    const items = await page.$$('#search-log li');
    assert.ok(items.length >= 2);
    const line = await items[1].evaluate((item) => item.dataset.line);
    const [, bck, brd, aux] = /^bck=(\d+), brd=(\d+), aux=(\d+);/.exec(line).map(Number);
    await (await items[1].$('button.fix')).click();
    const checked = await page.evaluate(() =>
      ['bck', 'brd', 'aux'].map((key) => document.querySelector(`input[name="colour-${key}"]:checked`).value),
    );
    assert.deepEqual(checked, [bck, brd, aux].map(String));
    assert.equal(await page.$eval('#stale', (note) => note.hidden), false, 'the result is marked as of other settings');
    const native = convertNativelyFixed(sample, { bck, brd, aux });
    assert.match(await convert(page), /done$/);
    const got = await pageFiles(page);
    assertSameFiles(got, await native, 'all three fixed');
    assert.equal(got.lines.length, 1, 'one combination, one line');
  });

  test('nothing fixed again: the program\'s own files', async () => {
    const { page } = shared.session;
    await fix(page, {});
    const native = convertNatively(sample);
    assert.match(await convert(page), /done$/);
    assertSameFiles(await pageFiles(page), await native, 'nothing fixed');
    assert.deepEqual(shared.session.problems, []);
  });

  test('the log: errors against the lowest, and one stop of the Tab key', async () => {
    const { page } = shared.session;
    const amounts = await page.$$eval('#search-log .amount', (spans) => spans.map((span) => span.textContent));
    assert.ok(amounts.length >= 3, `${amounts.length} entries`);
    assert.equal(amounts.at(-1), 'the lowest error so far');
    const shares = amounts.slice(0, -1).map((text) => Number(/^error \+(\d+\.\d\d) %$/.exec(text)?.[1]));
    for (let i = 1; i < shares.length; ++i) assert.ok(shares[i] <= shares[i - 1], `each better than the one before: ${amounts}`);
    assert.ok(shares.every((share) => share >= 0), amounts.join('; '));

    const reachable = await page.$$eval('#search-log button.fix', (buttons) => buttons.filter((b) => b.tabIndex === 0).length);
    assert.equal(reachable, 1, 'one button of the log in the Tab order');
    const focusedIndex = () =>
      page.$$eval('#search-log button.fix', (buttons) => buttons.indexOf(document.activeElement));
    await page.focus('#search-log li:last-child button.fix');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedIndex(), amounts.length - 2);
    await page.keyboard.press('Home');
    assert.equal(await focusedIndex(), 0);
    await page.keyboard.press('End');
    assert.equal(await focusedIndex(), amounts.length - 1);
    await page.keyboard.press('ArrowUp');
    // Tab away and back: the log is entered at the button last focused.
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await page.keyboard.press('Tab');
    assert.equal(await focusedIndex(), amounts.length - 2);
  });

  test('each row names the colour chosen', async () => {
    const { page } = shared.session;
    await fix(page, { bck: 6, aux: 14 });
    const named = await page.$$eval('.colour-chosen', (spans) => spans.map((span) => span.textContent));
    assert.deepEqual(named, ['6 blue', 'best', '14 light blue']);
    await fix(page, {});
  });
});
