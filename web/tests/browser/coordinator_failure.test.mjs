// The coordinating worker failing, mid-search or mid-fit, by a trap planted
// through the page's address (a hook only the tests use): the page ends it
// and its search workers, starts new ones, says so in one line and is ready
// again, with Convert offered, and the next conversion gives the program's
// files byte for byte. Mid-search both ways the coordinator searches: with
// search workers, and on its module's threads in a cross-origin isolated
// page, whose threads end with it.

import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from '../support/native.mjs';
import { choosePicture, convert, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { assertShowsProgramFiles } from '../support/program_files.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const WORKERS = 3;
// The trap planted in a search thread is one the engine raises itself.
const restarted = (isolated) =>
  new RegExp(`^The converter stopped \\(.*${isolated ? 'unreachable' : 'planted'}.*\\) and was started again: ready to convert\\.$`);

async function waitForStatus(page, pattern) {
  await page.waitForFunction(
    (source) => new RegExp(source).test(document.getElementById('status').textContent),
    { timeout: 60_000 },
    pattern.source,
  );
  return page.$eval('#status', (element) => element.textContent);
}

async function expectProgramFiles(page, program, isolated) {
  assert.match(await convert(page), /done$/);
  await assertShowsProgramFiles(page, program);
  assert.equal(await page.$eval('#status', (element) => element.dataset.threads), String(isolated), 'searched on threads');
}

const CASES = [
  { fault: 'coordinator-search', isolated: false },
  { fault: 'coordinator-search', isolated: true },
  { fault: 'coordinator-fit', isolated: false },
];

for (const { fault, isolated } of CASES) {
  describe(`the coordinator failing (${fault}${isolated ? ', on threads' : ''})`, () => {
    const shared = {}; // scratch, server, browser, session

    before(() =>
      openSiteSession(shared, `tessera-web-${fault}-`, `?workers=${WORKERS}&test-fault=${fault}`, undefined, { isolated }),
    );
    after(() => closeSiteSession(shared));

    test('the page starts a new converter, and the next conversion is exact', async () => {
      const { page } = shared.session;
      const file = await readFile(SAMPLE_PPM);
      const program = await convertNatively(file);
      const filePath = path.join(shared.scratch, 'sample.ppm');
      await writeFile(filePath, file);
      await choosePicture(page, filePath);

      if (fault === 'coordinator-search') {
        await waitForPreparedInput(page, 'sample-input.ppm');
        const status = await convert(page);
        assert.match(status, isolated ? /^The converter stopped \(.*unreachable.*\)/ : /^The converter stopped \(.*planted.*\)/);
        // The conversion given up leaves no result behind.
        assert.equal(await page.$eval('#result-shown', (element) => element.hidden), true);
      }
      await waitForStatus(page, restarted(isolated));
      await waitForPreparedInput(page, 'sample-input.ppm');
      assert.equal(await page.$eval('#picture-message', (element) => element.hidden), true, 'no message left over');
      await expectProgramFiles(page, program, isolated);
    });

    test('a later conversion is exact too, on the new converter', async () => {
      const { page } = shared.session;
      await expectProgramFiles(page, await convertNatively(await readFile(SAMPLE_PPM)), isolated);
      // The trap planted in a thread is reported as the thread's worker
      // raised it, and the runtime leaves its call after it by throwing
      // 'unwind': those alone.
      const planted = (problem) =>
        isolated && /^((Uncaught )?RuntimeError: )?unreachable|^(uncaught exception: )?unwind$/.test(problem);
      assert.deepEqual(shared.session.problems.filter((problem) => !planted(problem)), []);
    });
  });
}
