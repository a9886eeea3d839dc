// The page on any screen: no sideways scrolling from a phone's 320 pixels to
// a desktop's 1920, before and after a conversion; on a laptop's 1280 x 800
// the result is in view, with the focus on it, when a conversion ends.
// Screenshots at 390 and 1280 pixels, before and after, go to the
// screenshot folder (the README and web/README.md show them).

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { choosePicture, convert, waitForPreparedInput } from '../support/page_driver.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { checkScreens } from '../support/screens.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

describe('the page on any screen', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-layout-'));
  after(() => closeSiteSession(shared));

  test('no sideways scrolling, and the result in view when it is ready', async () => {
    const { page } = shared.session;
    await checkScreens(page, 'empty', false);
    const file = path.join(shared.scratch, 'holiday.png');
    await writeFile(file, bandsPng(1200, 800, 'x', [[220, 120, 40, 255], [40, 140, 220, 255], [250, 230, 200, 255]]));
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'holiday-input.ppm');
    await checkScreens(page, 'before', true);

    await page.setViewport({ width: 1280, height: 800 });
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.match(await convert(page), /done$/);
    const shown = await page.$eval('#result-canvas', (canvas) => {
      const r = canvas.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: window.innerHeight };
    });
    assert.ok(shown.top >= 0 && shown.bottom <= shown.height, `the result is not wholly in view: ${JSON.stringify(shown)}`);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'result');
    // Side by side at this size: the result beside the picture, not below it.
    const picture = await page.$eval('#input-canvas', (canvas) => canvas.getBoundingClientRect().right);
    assert.ok(shown.left >= picture, 'the result is beside the input');
    // Shown crisp, at a whole multiple of its pixels.
    const width = await page.$eval('#result-canvas', (canvas) => canvas.getBoundingClientRect().width);
    assert.equal(width % 224, 0, `the result is ${width} pixels wide`);

    await checkScreens(page, 'after', true);
    assert.deepEqual(shared.session.problems, []);
  });
});
