// A sequence as an artist edits it in the page: frames reordered and taken
// out, a frame that cannot be read, more frames than the converter holds,
// and Stop in the middle of a sequence; after each, the next conversion
// gives tessera-frames' own files.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { readDownload } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { assertNativeGivesTheZip, chooseFrames, convertSequence, shiftedSample, stripNames } from '../support/sequence_pages.mjs';

async function someFrames(count) {
  const sample = await readFile(SAMPLE_PPM);
  return Array.from({ length: count }, (_, k) => [`f${String(k).padStart(2, '0')}.ppm`, shiftedSample(sample, 3 * k, 100 - 3 * k)]);
}

describe('a sequence edited in the page', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-sequence-edit-', '?workers=2&test-most-frames=4'));
  after(() => closeSiteSession(shared));

  test('frames moved and taken out go to the converter in the strip\'s order', async () => {
    const { page } = shared.session;
    await chooseFrames(page, shared.scratch, await someFrames(3));
    assert.deepEqual(await stripNames(page), ['f00.ppm', 'f01.ppm', 'f02.ppm']);
    await page.click('button[aria-label="Move frame 1, f00.ppm, later"]');
    assert.deepEqual(await stripNames(page), ['f01.ppm', 'f00.ppm', 'f02.ppm']);
    // The focus stays with the frame moved, for the next key press.
    assert.equal(
      await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
      'Move frame 2, f00.ppm, later',
    );
    await page.click('button[aria-label="Remove frame 3, f02.ppm"]');
    assert.deepEqual(await stripNames(page), ['f01.ppm', 'f00.ppm']);
    assert.match(await page.$eval('#sequence-summary', (p) => p.textContent), /^2 frames, 0\.2 s at 10 frames a second/);
    assert.match(await convertSequence(page), /done$/);
    const { command } = await assertNativeGivesTheZip((await readDownload(page, 'download-zip')).bytes, shared.scratch);
    assert.match(command, / OUT 'f01\.ppm' 'f00\.ppm'$/);
  });

  test('a frame that cannot be read is named, and the others are kept', async () => {
    const { page } = shared.session;
    const frames = await someFrames(2);
    frames.splice(1, 0, ['f00b.png', Buffer.from('not a picture at all')]);
    await chooseFrames(page, shared.scratch, frames);
    const status = await convertSequence(page);
    assert.match(status, /^Frame 2, “f00b\.png”, cannot be used: .*the other frames are kept\.$/);
    assert.equal((await stripNames(page)).length, 3);
    await page.click('button[aria-label="Remove frame 2, f00b.png"]');
    assert.match(await convertSequence(page), /done$/);
    await assertNativeGivesTheZip((await readDownload(page, 'download-zip')).bytes, shared.scratch);
  });

  test('more frames than the converter holds are refused with the limit, before any work', async () => {
    const { page } = shared.session;
    assert.equal(await page.$eval('#sequence-limit', (p) => p.textContent), 'The converter holds up to 4 frames in a sequence.');
    await chooseFrames(page, shared.scratch, await someFrames(5));
    await page.click('#convert');
    assert.equal(
      await page.$eval('#status', (s) => s.textContent),
      'The sequence cannot be converted: the converter holds at most 4 frames, and there are 5.',
    );
    assert.equal(await page.evaluate(() => document.body.dataset.life), 'ready');
  });
});

for (const isolated of [false, true]) {
  describe(`Stop in the middle of a sequence, ${isolated ? 'on threads' : 'on search workers'}`, () => {
    const shared = {};
    before(() => openSiteSession(shared, 'tessera-web-sequence-stop-', '?workers=2', undefined, { isolated }));
    after(() => closeSiteSession(shared));

    // One set of colours, searched as a picture is; scene cuts, which on
    // search workers end within one call of the converter's module (Stop
    // starts a fresh converter there); and the prices worked out first, the
    // same search, after which the last result is gone (its frames were the
    // converter's). Enough frames that the work lasts until Stop comes.
    for (const [what, choose, start, busy, count] of [
      ['one set of colours', '#sequence-shared', '#convert', /^Searching the colours/, 4],
      ['scene cuts', '#sequence-at-cuts', '#convert', /^Scene cuts/, 12],
      ['the prices first', '#sequence-at-cuts', '#sequence-price-first', /^Scene cuts/, 10],
    ]) {
      test(`${what}: the page is ready again at once, and the next conversion is exact`, async () => {
        const { page } = shared.session;
        await chooseFrames(page, shared.scratch, await someFrames(count));
        await page.click(choose);
        await page.click('#sequence-compare');
        const shownBefore = start === '#convert' ? await page.$eval('#sequence-result', (s) => s.hidden) : true;
        await page.click(start);
        await page.waitForFunction((busy) => new RegExp(busy).test(document.getElementById('status').textContent), {
          timeout: 120_000,
        }, busy.source);
        await page.click('#stop');
        // Stopped, and then, once a converter started anew has the picture
        // again, ready.
        await page
          .waitForFunction(() => /^(Stopped|Ready to convert)/.test(document.getElementById('status').textContent), {
            timeout: 30_000,
          })
          .catch(async (error) => {
            throw new Error(`${error.message}; the status: ${await page.$eval('#status', (s) => s.textContent)}`);
          });
        assert.equal(await page.evaluate(() => document.body.dataset.life), 'ready');
        assert.equal(await page.$eval('#sequence-result', (s) => s.hidden), shownBefore, 'the result before is kept');
        assert.equal(await page.$eval('#sequence-prices', (s) => s.hidden), true, 'no table of a search stopped');
        await page.click('#sequence-compare');
        assert.match(await convertSequence(page), /done$/);
        await assertNativeGivesTheZip((await readDownload(page, 'download-zip')).bytes, shared.scratch);
      });
    }
  });
}
