// The search on threads that share the module's memory, where the page is
// cross-origin isolated: the page's own service worker makes it so once it
// serves the page (a server that sends no such headers is enough), and a
// search on threads stops at Stop and gives, after it, the program's files
// byte for byte. Where the module with threads cannot be had, the page
// converts on search workers as it would without isolation.

import assert from 'node:assert/strict';
import { cp, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from '../support/native.mjs';
import { choosePicture, convert, currentInput, pageState, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM, SITE_DIR } from '../support/paths.mjs';
import { assertShowsProgramFiles } from '../support/program_files.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const THREADS = 3;

function searchedOn(page) {
  return page.$eval('#status', (element) => ({ threads: element.dataset.threads, workers: element.dataset.workers }));
}

describe('the search on threads', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-threads-', `?workers=${THREADS}`));
  after(() => closeSiteSession(shared));

  test('a page its service worker serves is cross-origin isolated and searches on threads, exactly', async () => {
    const { page } = shared.session;
    // Served by the server alone the first time: no isolation, search workers.
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), false);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
      }
    });
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Choose a picture.', {
      timeout: 60_000,
    });
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), true, 'isolated once the service worker serves it');

    const program = await convertNatively(await readFile(SAMPLE_PPM));
    await choosePicture(page, SAMPLE_PPM);
    await waitForPreparedInput(page, 'sample-input.ppm');
    assert.match(await convert(page), new RegExp(`on ${THREADS} threads: done$`));
    assert.deepEqual(await searchedOn(page), { threads: 'true', workers: String(THREADS) });
    await assertShowsProgramFiles(page, program);
    // The module with threads, its threads' workers with it.
    const asked = shared.session.requests.map((url) => url.split('/').pop());
    assert.ok(asked.includes('tessera_web_threads_relaxed.wasm') || asked.includes('tessera_web_threads.wasm'), asked.join(' '));
    assert.ok(asked.some((name) => /^tessera_web_threads(_relaxed)?\.worker\.js$/.test(name)), asked.join(' '));
  });

  test('Stop ends a search on threads and leaves the page as it was; the next conversion is exact', async () => {
    const { page } = shared.session;
    assert.equal(await page.evaluate(() => self.crossOriginIsolated), true, 'the page of the test before');
    const before = await pageState(page);
    await page.click('#convert');
    // Stopped mid-search: once this conversion's tally shows some of the
    // combinations settled and not all (the last one's showed all).
    await page.waitForFunction(
      () => {
        const tally = /^(\d+) of (\d+)$/.exec(document.getElementById('search-tally').textContent);
        return document.body.dataset.life === 'converting' && tally !== null && Number(tally[1]) < Number(tally[2]);
      },
      { timeout: 60_000, polling: 'mutation' },
    );
    await page.click('#stop');
    await page.waitForFunction(() => /^Stopped/.test(document.getElementById('status').textContent), { timeout: 60_000 });
    const after = await pageState(page);
    assert.deepEqual({ ...after, status: '' }, { ...before, status: '' });

    const native = convertNatively(await currentInput(page));
    assert.match(await convert(page), /done$/);
    assert.deepEqual(await searchedOn(page), { threads: 'true', workers: String(THREADS) });
    assertSameBytes((await readDownload(page, 'download-screen')).bytes, (await native).screenFile, 'after a stop');
    await assertShowsProgramFiles(page, await native);
  });
});

// The site without the modules with threads, as a server that lost them.
async function siteWithoutThreads(scratch) {
  const copy = path.join(scratch, 'site');
  await cp(SITE_DIR, copy, { recursive: true });
  for (const build of ['', '_relaxed']) await rm(path.join(copy, `tessera_web_threads${build}.wasm`));
  return copy;
}

// Found missing at once, the module is given up before anyone converts; found
// missing only after a while, the conversion asked for meanwhile is made
// without it.
const MISSING = [
  { name: 'found missing at once', delays: {} },
  {
    name: 'found missing after the conversion is asked for',
    delays: { '/tessera_web_threads.wasm': 6000, '/tessera_web_threads_relaxed.wasm': 6000 },
  },
];

for (const { name, delays } of MISSING) {
  describe(`an isolated page whose module with threads cannot be had, ${name}`, () => {
    const shared = {}; // scratch, server, browser, session

    before(() =>
      openSiteSession(shared, 'tessera-web-no-threads-', `?workers=${THREADS}`, undefined, {
        isolated: true,
        site: siteWithoutThreads,
        delays,
      }),
    );
    after(() => closeSiteSession(shared));

    test('converts on search workers, exactly', async () => {
      const { page } = shared.session;
      assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
      // The program's files are made meanwhile, so that Convert comes as soon
      // as it can, while the module is still on its way.
      const program = convertNatively(await readFile(SAMPLE_PPM));
      await choosePicture(page, SAMPLE_PPM);
      await waitForPreparedInput(page, 'sample-input.ppm');
      assert.match(await convert(page), /on (\d+ workers?|the converter's own thread): done$/);
      assert.equal((await searchedOn(page)).threads, 'false');
      await assertShowsProgramFiles(page, await program);
      const missing = /tessera_web_threads(_relaxed)?\.wasm: HTTP 404/;
      assert.ok(shared.session.problems.every((problem) => missing.test(problem)), shared.session.problems.join('; '));
    });
  });
}
