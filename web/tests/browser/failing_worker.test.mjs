// A search worker that fails mid-search, by a trap inside the module or by
// ending without a word, hands its combinations back: the others and the
// coordinator settle them, the page ends with the program's files and
// progress lines, and the status says how many workers took part and that
// one stopped; the same for a sequence's scene cuts, whose frames go out one
// at a time for their first pass. The fault is planted through the page's
// address, a hook only the tests use.

import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from '../support/native.mjs';
import { choosePicture, convert, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { assertShowsProgramFiles } from '../support/program_files.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { assertNativeGivesTheZip, chooseFrames, convertSequence, shiftedSample } from '../support/sequence_pages.mjs';

const WORKERS = 3;

for (const fault of ['trap', 'silent']) {
  describe(`a search worker that fails mid-search (${fault})`, () => {
    const shared = {}; // scratch, server, browser, session

    before(() => openSiteSession(shared, `tessera-web-fault-${fault}-`, `?workers=${WORKERS}&test-fault=${fault}`));
    after(() => closeSiteSession(shared));

    test('the page ends with the program’s files, on the workers that stayed', async () => {
      const { page } = shared.session;
      const file = await readFile(SAMPLE_PPM);
      const program = await convertNatively(file);
      const filePath = path.join(shared.scratch, 'sample.ppm');
      await writeFile(filePath, file);
      await choosePicture(page, filePath);
      await waitForPreparedInput(page, 'sample-input.ppm');

      // The faulty worker fails in the first conversion it takes part in; on
      // a busy machine it may not be ready for the first one, so a few are
      // allowed. Every one gives the program's files.
      const ATTEMPTS = 4;
      let stopped = 0;
      for (let attempt = 0; attempt < ATTEMPTS && stopped === 0; ++attempt) {
        const status = await convert(page);
        assert.match(status, /done$/);
        const shownStatus = await page.$eval('#status', (element) => ({
          workers: Number(element.dataset.workers),
          stopped: Number(element.dataset.stopped),
        }));
        stopped = shownStatus.stopped;
        assert.ok(shownStatus.workers <= WORKERS - stopped, `${shownStatus.workers} workers answered to the end`);
        if (stopped > 0) {
          assert.equal(stopped, 1, 'the failed worker is counted as stopped');
          assert.match(status, / \(1 stopped\): done$/);
        }
        await assertShowsProgramFiles(page, program);
      }
      assert.equal(stopped, 1, `the planted fault never struck in ${ATTEMPTS} conversions`);
    });

    test('a later conversion runs on the workers left, with the same bytes', async () => {
      const { page } = shared.session;
      const program = await convertNatively(await readFile(SAMPLE_PPM));
      const status = await convert(page);
      assert.match(status, /done$/);
      assert.doesNotMatch(status, /stopped/);
      const screen = await readDownload(page, 'download-screen');
      assertSameBytes(screen.bytes, program.screenFile, 'screen file');
      assert.deepEqual(shared.session.problems, []);
    });
  });
}

// The one search worker fails on its fourth message, a frame's first pass:
// its frames go back, the coordinator makes their passes, and the zip is
// what tessera-frames writes.
describe('a search worker that fails in the scene cuts\' first pass', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-fault-pass-', '?workers=1&test-fault=trap'));
  after(() => closeSiteSession(shared));

  test('its frames are passed by the others, and the files are the program\'s', async () => {
    const { page } = shared.session;
    const sample = await readFile(SAMPLE_PPM);
    const frames = Array.from({ length: 8 }, (_, k) => [`p${k}.ppm`, shiftedSample(sample, 5 * k, 100 - 4 * k)]);
    await chooseFrames(page, shared.scratch, frames);
    await page.click('#sequence-at-cuts');
    const status = await convertSequence(page);
    assert.match(status, /done$/);
    const { stopped } = await page.$eval('#status', (element) => ({ stopped: Number(element.dataset.stopped) }));
    // On a busy machine the worker may be ready only once the coordinator
    // has passed every frame itself; where it took part, it stopped.
    if (stopped > 0) assert.match(status, /\(1 stopped\): done$/);
    const zip = await readDownload(page, 'download-zip');
    const { command } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
    assert.match(command, /^tessera-frames --changes 2 /);
    assert.deepEqual(shared.session.problems, []);
  });
});
