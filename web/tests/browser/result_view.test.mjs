// The result as people inspect it: shown at the scale chosen even where it
// is larger than its room (the view scrolls, the page does not), stepped by
// Ctrl and the wheel, dragged; and before and after, the input left of a
// divider moved by the keys. axe-core finds nothing zoomed or divided.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { assertNoViolations, axeViolations } from '../support/axe.mjs';
import { choosePicture, convert, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const widthOf = (page, id) => page.$eval(`#${id}`, (element) => element.getBoundingClientRect().width);

describe('the result view', () => {
  const shared = {}; // scratch, server, browser, session

  before(async () => {
    await openSiteSession(shared, 'tessera-web-result-view-');
    const { page } = shared.session;
    await choosePicture(page, SAMPLE_PPM);
    await waitForPreparedInput(page, 'sample-input.ppm');
    assert.match(await convert(page), /done$/);
    await page.setViewport({ width: 320, height: 568 });
  });
  after(() => closeSiteSession(shared));

  test('at 320 wide, 3× is 3×: the view scrolls, the page does not', async () => {
    const { page } = shared.session;
    await page.click('#scale-3');
    assert.equal(await widthOf(page, 'result-canvas'), 3 * 224);
    const view = await page.$eval('#result-view', (v) => ({ scrolls: v.scrollWidth > v.clientWidth, tabIndex: v.tabIndex }));
    assert.deepEqual(view, { scrolls: true, tabIndex: 0 }, 'a view that scrolls, and a stop of the Tab key');
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);

    // Dragged with the mouse: the view follows the pointer.
    await page.$eval('#result-view', (v) => v.scrollIntoView({ block: 'start' }));
    const box = await (await page.$('#result-view')).boundingBox();
    const left = await page.$eval('#result-view', (v) => v.scrollLeft);
    await page.mouse.move(box.x + box.width / 2, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 60, box.y + 100, { steps: 3 });
    await page.mouse.up();
    assert.equal(await page.$eval('#result-view', (v) => v.scrollLeft), left + 60);
  });

  test('Ctrl and the wheel step the scale', async () => {
    const { page } = shared.session;
    const box = await (await page.$('#result-view')).boundingBox();
    await page.$eval('#result-view', (view) => {
      const r = view.getBoundingClientRect();
      const at = { clientX: r.left + 40, clientY: r.top + 40, bubbles: true, cancelable: true, ctrlKey: true };
      view.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: -100 }));
    });
    assert.equal(await page.$eval('#scale-4', (radio) => radio.checked), true);
    assert.equal(await widthOf(page, 'result-canvas'), 4 * 224);
    await page.$eval('#result-view', (view) => {
      const r = view.getBoundingClientRect();
      const at = { clientX: r.left + 40, clientY: r.top + 40, bubbles: true, cancelable: true, ctrlKey: true };
      // Small steps add up: three of 40 pixels make one step back.
      for (let i = 0; i < 3; ++i) view.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: 40 }));
    });
    assert.equal(await page.$eval('#scale-3', (radio) => radio.checked), true);
    assert.ok(box.width > 0);
  });

  test('before and after: the divider moved by the keys', async () => {
    const { page } = shared.session;
    await page.click('#compare');
    assert.equal(await page.$eval('#before-canvas', (canvas) => canvas.hidden), false);
    const state = () =>
      page.$eval('#divider', (divider) => ({
        value: divider.getAttribute('aria-valuenow'),
        clip: document.getElementById('before-canvas').style.clipPath,
      }));
    await page.focus('#divider');
    await page.keyboard.press('Home');
    assert.equal((await state()).value, '0');
    assert.match((await state()).clip, /inset\(0(px)? 100% 0(px)? 0(px)?\)/);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal((await state()).value, '10');
    await page.keyboard.press('End');
    assert.equal((await state()).value, '100');
    assert.match((await state()).clip, /inset\(0(px)? 0% 0(px)? 0(px)?\)/);
    await page.keyboard.press('PageDown');
    assert.equal((await state()).value, '75');
    // The input shown is the one converted, pixel for pixel.
    const same = await page.evaluate(() => {
      const read = (id) => {
        const canvas = document.getElementById(id);
        return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const shown = read('before-canvas');
      const input = read('input-canvas');
      return shown.length === input.length && shown.every((value, i) => value === input[i]);
    });
    assert.equal(same, true, 'the input under the divider is the input converted');
    assertNoViolations(await axeViolations(page), 'zoomed and divided');
    assert.deepEqual(shared.session.problems, []);
  });
});
