// A sequence of pictures converted in the page, as tessera-frames converts
// it: the zip's files are, byte for byte, those the native program writes
// from the zip's own frames with the zip's own command, on search workers'
// page and on threads, with one set of colours, with scene cuts, fixed
// colours and steady cells.

import assert from 'node:assert/strict';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { readDownload } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { bandsPng, decodePng, rgbFromRgba } from '../support/pictures.mjs';
import { viewNatively } from '../support/native.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { pillowFrames } from '../support/independent_decoders.mjs';
import { assertClosingLinesAreTheProgram, assertNativeGivesTheZip, chooseFrames, convertSequence, priceSequence, runFramesNatively, shiftedSample } from '../support/sequence_pages.mjs';

// A picture of another size (320 x 240), which the page crops to fill.
function otherSizePicture() {
  return bandsPng(320, 240, 'x', [
    [200, 30, 40, 255],
    [20, 180, 60, 255],
    [240, 220, 90, 255],
    [30, 40, 160, 255],
  ]);
}

async function frames() {
  const sample = await readFile(SAMPLE_PPM);
  return [
    ['f0.ppm', sample],
    ['f1.ppm', shiftedSample(sample, 6, 95)],
    ['f2.png', otherSizePicture()],
    ['f3.ppm', shiftedSample(sample, 12, 60)],
  ];
}

for (const isolated of [false, true]) {
  describe(`a sequence in the page, ${isolated ? 'on threads' : 'on search workers'}`, () => {
    const shared = {};
    before(() => openSiteSession(shared, 'tessera-web-sequence-', '?workers=2', undefined, { isolated }));
    after(() => closeSiteSession(shared));

    test('one set of colours for every frame: the zip is what tessera-frames writes', async () => {
      const { page } = shared.session;
      await chooseFrames(page, shared.scratch, await frames());
      assert.equal(await page.$eval('#convert', (b) => b.textContent), 'Convert 4 frames');
      // Every sentence the status (a live region) is given, and when.
      await page.evaluate(() => {
        const status = document.getElementById('status');
        window.toldStatus = [];
        new MutationObserver(() => window.toldStatus.push([performance.now(), status.textContent])).observe(status, {
          childList: true,
          characterData: true,
          subtree: true,
        });
      });
      const status = await convertSequence(page);
      // The search's progress, said when it begins and then at most every
      // 1.5 s, however often the converter tallies it.
      const told = await page.evaluate(() => window.toldStatus.filter(([, text]) => text.startsWith('Searching the colours')));
      const span = told.length > 0 ? told.at(-1)[0] - told[0][0] : 0;
      assert.ok(told.length <= 1 + Math.floor(span / 1500) + 1, `${told.length} sentences of the search's progress in ${Math.round(span)} ms`);
      // On search workers, those that answered in time.
      assert.match(status, isolated ? /on 2 threads: done$/ : /on (the converter's own thread|1 worker|2 workers): done$/);
      const zip = await readDownload(page, 'download-zip');
      assert.equal(zip.name, 'f0-frames.zip');
      const { command, folder } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
      assert.equal(command, "tessera-frames --delta SEQUENCE.delta OUT 'f0.ppm' 'f1.ppm' 'f2.ppm' 'f3.ppm'");
      // The animated preview, read by Pillow, frame by frame as tessera-view
      // draws each screen file at the player's scale (2x) and border.
      const animation = await readDownload(page, 'download-animation');
      assert.equal(animation.name, 'f0-animation-2x.png');
      const file = path.join(await mkdtemp(path.join(shared.scratch, 'apng-')), 'a.png');
      await writeFile(file, animation.bytes);
      const played = await pillowFrames(file, 'RGB');
      assert.equal(played.count, 4);
      assert.equal(played.delays.join(), '100,100,100,100', 'shown at 10 frames a second');
      for (const [k, name] of ['f0', 'f1', 'f2', 'f3'].entries()) {
        const drawn = decodePng(await viewNatively(await readFile(path.join(folder, `${name}.bin`)), ['--scale', '2', '--border', '16']));
        assert.equal(played.width, drawn.width);
        assertSameBytes(played.frames[k], rgbFromRgba(drawn.rgba), `frame ${k + 1} of the animated preview`);
      }
      // Before and after on the frame shown: left of the divider the
      // converter's input (the zip's f1.ppm), right of it the screen as
      // tessera-view draws it, in its border.
      await page.click('#player-forward');
      await page.click('#player-compare');
      const canvasAt = (share) =>
        page.evaluate(async (share) => {
          const divider = document.getElementById('player-divider');
          divider.value = String(share);
          divider.dispatchEvent(new Event('input'));
          await new Promise((resolve) => setTimeout(resolve, 200));
          const canvas = document.getElementById('player-canvas');
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          const rgb = [];
          for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
          return { width: canvas.width, rgb };
        }, share);
      const screen = rgbFromRgba(decodePng(await viewNatively(await readFile(path.join(folder, 'f1.bin')), ['--border', '16'])).rgba);
      const after = await canvasAt(0);
      assertSameBytes(Buffer.from(after.rgb), screen, 'after: the screen');
      const before = await canvasAt(100);
      const input = (await readFile(path.join(folder, 'f1.ppm'))).subarray('P6\n224 283\n255\n'.length);
      const expected = Buffer.from(screen);
      for (let y = 0; y < 283; ++y) input.copy(expected, 3 * ((16 + y) * after.width + 16), 3 * 224 * y, 3 * 224 * (y + 1));
      assertSameBytes(Buffer.from(before.rgb), expected, 'before: the input in the border');
      await page.click('#player-compare');

      // The player shows a frame, and the closing lines name every frame.
      const lines = await page.$eval('#sequence-lines', (element) => element.textContent);
      for (const name of ['f0', 'f1', 'f2', 'f3']) assert.match(lines, new RegExp(`^${name}\\.ppm: error=\\d+\\.000000`, 'm'));
    });

    test('scene cuts, a fixed border, steady cells and previews: the same files as tessera-frames', async () => {
      const { page } = shared.session;
      await page.click('#sequence-at-cuts');
      await page.$eval('#sequence-changes', (input) => {
        input.value = '1';
      });
      await page.click('#sequence-steady-on');
      await page.click('#sequence-previews');
      await page.click('#sequence-compare');
      await page.click('#colour-brd-0');
      const status = await convertSequence(page);
      assert.match(status, /done$/);
      const zip = await readDownload(page, 'download-zip');
      const { command, told } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
      assert.match(command, /^tessera-frames --brd 0 --changes 1 --steady 100000000000 --compare --previews --delta /);
      // Every frame's own best among them, from the first pass wherever it ran.
      await assertClosingLinesAreTheProgram(page, told);
      const lines = await page.$eval('#sequence-lines', (element) => element.textContent);
      assert.match(lines, /^scene cuts: [01] changes?, found in \d+ rounds?/m);
      assert.match(lines, /^at most 1 change: /m);
    });

    test('the prices first: the table is what tessera-frames --compare tells, and a row chosen converts as the shell does', async () => {
      const { page } = shared.session;
      await page.$eval('#sequence-changes', (input) => {
        input.value = '2';
      });
      const status = await priceSequence(page);
      assert.match(status, /^Worked out the prices for 4 frames in [0-9.]+ s on .*: done$/);
      assert.equal(await page.$eval('#sequence-result', (section) => section.hidden), true, 'no frame drawn, no player');
      const table = await page.$$eval('#sequence-price-rows tr', (rows) =>
        rows.map((row) => [...row.querySelectorAll('th, td')].map((cell) => cell.textContent)),
      );
      const own = await page.$eval('#sequence-prices-own', (span) => span.textContent);
      // The focus on the first row's choice, ready to take one.
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'use one set of colours for every frame');

      // The row of at most 1 change taken, converted; the shell, on the
      // zip's frames with the same fixed border, tells the same table.
      await page.click('#sequence-price-rows tr:nth-child(2) button');
      assert.equal(await page.$eval('#sequence-at-cuts', (radio) => radio.checked), true);
      assert.equal(await page.$eval('#sequence-changes', (input) => input.value), '1');
      assert.match(await convertSequence(page), /done$/);
      const zip = await readDownload(page, 'download-zip');
      const { command, folder } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
      assert.match(command, /^tessera-frames --brd 0 --changes 1 /);
      const told = await runFramesNatively(folder, ['--brd', '0', '--changes', '2', '--compare'], ['f0.ppm', 'f1.ppm', 'f2.ppm', 'f3.ppm']);
      const rows = [...told.matchAll(/^at most (\d+) changes?: (\d+) runs?, error=(\d+)\.000000, ([0-9.]+%) above the frames' own best$/gm)];
      // changes, price, the choice's button (use), runs, error.
      assert.deepEqual(table, rows.map((m) => [m[1], m[4], 'use', m[2], m[3]]), told);
      assert.equal(rows.length, 3, 'none, 1 and 2 changes');
      const ownTold = /above the frames' own best \(error=(\d+)\.000000\)$/m.exec(told);
      assert.ok(ownTold, told);
      assert.equal(own, ownTold[1], 'the frames\' own best');
      // The prices are of these frames and settings; another order of them
      // makes the table older, and the order back makes it current again.
      const stale = () => page.$eval('#sequence-prices-stale', (note) => note.hidden === false);
      assert.equal(await stale(), false);
      await page.click('button[aria-label="Move frame 1, f0.ppm, later"]');
      assert.equal(await stale(), true, 'of another order');
      await page.click('button[aria-label="Move frame 2, f0.ppm, earlier"]');
      assert.equal(await stale(), false, 'of this order again');
    });
  });
}
