// What an artist found trying the page, each held: a new picture's status
// is not the last conversion's; the converter's own lines keep the winner
// in view; on a phone the fitted result fills the width and Convert is
// offered under the picture; at 1280 pixels the colour rows and the fit's
// controls do not wrap.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { choosePicture, convert, waitForPreparedInput } from '../support/page_driver.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

describe('the page as an artist found it', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-mends-', '?workers=2'));
  after(() => closeSiteSession(shared));

  async function take(page, name, colours) {
    const file = path.join(shared.scratch, name);
    await writeFile(file, bandsPng(900, 600, 'x', colours));
    await choosePicture(page, file);
    await waitForPreparedInput(page, name.replace('.png', '-input.ppm'));
  }

  test('a new picture after a conversion: the status is the new picture\'s', async () => {
    const { page } = shared.session;
    await take(page, 'first.png', [[200, 40, 90, 255], [20, 140, 90, 255]]);
    assert.match(await convert(page), /done$/);
    await take(page, 'second.png', [[20, 40, 190, 255], [220, 200, 90, 255]]);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to convert.', { timeout: 10_000 });
  });

  test('the converter\'s own lines shown: the list stays at its end, the winner in view', async () => {
    const { page } = shared.session;
    assert.match(await convert(page), /done$/);
    await page.evaluate(() => {
      document.getElementById('search-log').scrollTop = document.getElementById('search-log').scrollHeight;
    });
    await page.click('#show-lines');
    const log = await page.$eval('#search-log', (list) => {
      const last = list.lastElementChild.getBoundingClientRect();
      const box = list.getBoundingClientRect();
      return { scrolls: list.scrollHeight > list.clientHeight, lastBottom: last.bottom, boxBottom: box.bottom + 1 };
    });
    assert.ok(log.scrolls, 'the lines make the list scroll');
    assert.ok(log.lastBottom <= log.boxBottom, `the winner is below the list's end: ${JSON.stringify(log)}`);
    await page.click('#show-lines');
  });

  test('on a phone: the fitted result fills the width, and Convert is under the picture', async () => {
    const { page } = shared.session;
    await page.setViewport({ width: 390, height: 844 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const widths = await page.evaluate(() => ({
      result: document.getElementById('result-canvas').getBoundingClientRect().width,
      panel: document.getElementById('work').clientWidth,
    }));
    assert.ok(widths.result >= 0.8 * widths.panel, `the result is ${widths.result} of ${widths.panel} pixels wide`);
    // Below the crop editor, well within a screen of its frame.
    const near = await page.evaluate(() => {
      const button = document.getElementById('convert-here');
      const stage = document.getElementById('crop-stage').getBoundingClientRect();
      const r = button.getBoundingClientRect();
      // Its word on one line: the hint beside it gives way, not the button.
      const words = document.createRange();
      words.selectNodeContents(button);
      const lines = new Set([...words.getClientRects()].map((line) => Math.round(line.top))).size;
      return { shown: r.width > 0, below: r.top >= stage.bottom, within: r.bottom - stage.top < window.innerHeight, disabled: button.disabled, lines };
    });
    assert.deepEqual(near, { shown: true, below: true, within: true, disabled: false, lines: 1 });
    await page.setViewport({ width: 1280, height: 800 });
    assert.equal(await page.$eval('#convert-here', (b) => b.getBoundingClientRect().width), 0, 'not on a laptop');
  });

  test("at 1280 pixels: each colour row on one line, the fit's controls on one line", async () => {
    const { page } = shared.session;
    await page.setViewport({ width: 1280, height: 800 });
    const rows = await page.evaluate(() =>
      ['choose-bck', 'choose-brd', 'choose-aux'].map((id) => {
        const swatches = [...document.querySelectorAll(`#${id} .colour-option`)].map((o) => Math.round(o.getBoundingClientRect().top));
        return new Set(swatches).size;
      }),
    );
    assert.deepEqual(rows, [1, 1, 1], 'the swatches of each row on one line');
    // Every control shown shares one band of the page's height.
    const fit = await page.evaluate(() => {
      const shown = [...document.querySelectorAll('#fit label, #turn-right')]
        .map((e) => e.getBoundingClientRect())
        .filter((r) => r.width > 0);
      return Math.min(...shown.map((r) => r.bottom)) > Math.max(...shown.map((r) => r.top)) ? 1 : shown.length;
    });
    assert.equal(fit, 1, 'the fit and the turn on one line');
  });
});
