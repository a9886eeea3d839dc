// Offline once loaded: the service worker keeps the page, its module and
// its workers, and the page of the output files, so that with the network
// gone the page loads again and converts, with the program's bytes; the web
// manifest that lets it be installed is served beside it.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { convertNatively } from '../support/native.mjs';
import { choosePicture, convert, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

describe('the page offline', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-offline-', '?workers=2'));
  after(() => closeSiteSession(shared));

  test('it is kept by its service worker once loaded, and can be installed', async () => {
    const { page } = shared.session;
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
      }
    });
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.equal(manifest.short_name, 'tessera');
    assert.equal(manifest.display, 'standalone');
    assert.ok(manifest.icons.length > 0);
  });

  test('with the network gone it loads again and converts exactly', async () => {
    const { page } = shared.session;
    shared.server.setOffline(true);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Choose a picture.', {
      timeout: 60_000,
    });
    const file = await readFile(SAMPLE_PPM);
    const program = await convertNatively(file);
    await choosePicture(page, SAMPLE_PPM);
    await waitForPreparedInput(page, 'sample-input.ppm');
    assert.match(await convert(page), /done$/);
    assertSameBytes((await readDownload(page, 'download-screen')).bytes, program.screenFile, 'screen file');
    // Served by its service worker, the page is cross-origin isolated, and
    // searches on threads: the module with threads and its threads' workers
    // were kept too.
    assert.equal(await page.$eval('#status', (element) => element.dataset.threads), 'true', 'searched on threads');
    // The layout that "What now" links to is there too.
    const layout = await page.evaluate(async () => {
      const link = document.querySelector('.what-now a');
      const response = await fetch(link.href);
      return { ok: response.ok, text: await response.text() };
    });
    assert.equal(layout.ok, true);
    assert.match(layout.text, /8066 … 9073/);
    shared.server.setOffline(false);
  });
});
