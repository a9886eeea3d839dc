// Ways in besides the chooser and a drop: the sample one click away, whose
// files are the program's for it, and a picture pasted onto the page.

import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { BROWSER_KIND } from '../support/browser.mjs';
import { convertNatively } from '../support/native.mjs';
import { convert, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

describe('pictures from elsewhere', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-sources-', '?workers=2'));
  after(() => closeSiteSession(shared));

  test('the sample, one click away, gives the program’s files', async () => {
    const { page } = shared.session;
    const program = await convertNatively(await readFile(SAMPLE_PPM));
    await page.click('#demo-picture');
    await waitForPreparedInput(page, 'sample-input.ppm');
    assert.match(await page.$eval('#picture-name', (e) => e.textContent), /^sample\.ppm: a 224 × 283 P6 picture, taken as it is/);
    assert.match(await convert(page), /done$/);
    assertSameBytes((await readDownload(page, 'download-screen')).bytes, program.screenFile, 'screen file');
  });

  // Firefox empties the files of a paste event that a script makes, so the
  // test cannot hand it one there.
  const scriptedPaste = BROWSER_KIND === 'firefox' && 'Firefox drops the files of a scripted paste';
  test('a picture pasted onto the page is taken', { skip: scriptedPaste }, async () => {
    const { page } = shared.session;
    const png = bandsPng(300, 200, 'x', [[10, 200, 30, 255], [200, 10, 30, 255]]);
    const handled = await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'clipboard.png', { type: 'image/png' }));
      const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    }, Buffer.from(png).toString('base64'));
    assert.equal(handled, true, 'the page took the paste');
    await waitForPreparedInput(page, 'clipboard-input.ppm');
    assert.match(await page.$eval('#picture-name', (e) => e.textContent), /^clipboard\.png: 300 × 200, fitted to 224 × 283/);
    assert.deepEqual(shared.session.problems, []);
  });
});
