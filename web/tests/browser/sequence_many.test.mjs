// A long sequence: 300 frames of 224 × 283 go into the converter, on
// search workers and on threads, and its search begins (then it is
// stopped, which a search of them all would outlast): the memory for them is
// had, and the page says so by searching, not by refusing them.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { SAMPLE_PPM } from '../support/paths.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { chooseFrames, shiftedSample } from '../support/sequence_pages.mjs';

const FRAMES = 300;

for (const isolated of [false, true]) {
  describe(`${FRAMES} frames, ${isolated ? 'on threads' : 'on search workers'}`, () => {
    const shared = {};
    before(() => openSiteSession(shared, 'tessera-web-sequence-many-', '?workers=2', undefined, { isolated }));
    after(() => closeSiteSession(shared));

    test('the converter takes them all and begins the search', async () => {
      const { page } = shared.session;
      const sample = await readFile(SAMPLE_PPM);
      const frames = Array.from({ length: FRAMES }, (_, k) => [`f${String(k).padStart(3, '0')}.ppm`, shiftedSample(sample, k % 40, 100 - (k % 50))]);
      await chooseFrames(page, shared.scratch, frames);
      assert.match(await page.$eval('#sequence-limit', (p) => p.textContent), /up to 1000 frames/);
      await page.click('#convert');
      await page.waitForFunction(
        () => /^Searching the colours|cannot|failed/.test(document.getElementById('status').textContent),
        { timeout: 240_000 },
      );
      const status = await page.$eval('#status', (s) => s.textContent);
      assert.match(status, /^Searching the colours for every frame: \d+ of \d+ combinations settled/);
      await page.click('#stop');
      await page.waitForFunction(() => /^(Stopped|Ready to convert)/.test(document.getElementById('status').textContent), {
        timeout: 60_000,
      });
      assert.deepEqual(shared.session.problems, []);
    });
  });
}
