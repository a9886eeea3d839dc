// The settings kept for the next visit: the fit, the bars' colour, the
// fixed colours, the result's scale and frame and the adjustments come back
// after a reload, and the last crop for the picture it was made on; "Back to
// the first settings" forgets them.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { choosePicture, cropEdges as edges, typeCropEdge as typeEdge, waitForPreparedInput } from '../support/page_driver.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const shown = (page) =>
  page.evaluate(() => ({
    fit: document.querySelector('input[name="fit"]:checked').value,
    bars: document.getElementById('bar-colour').value,
    bck: document.querySelector('input[name="colour-bck"]:checked').value,
    brd: document.querySelector('input[name="colour-brd"]:checked').value,
    scale: document.querySelector('input[name="scale"]:checked').value,
    border: document.getElementById('show-border').checked,
    brightness: document.getElementById('brightness').value,
    shownBrightness: document.getElementById('brightness-value').textContent,
  }));

const FIRST = { fit: 'crop', bars: '#000000', bck: 'best', brd: 'best', scale: 'fit', border: true, brightness: '0', shownBrightness: '0' };

async function reload(page) {
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Loading the converter ...');
}

describe('settings kept between visits', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-settings-', '?workers=1'));
  // Two pictures of 400 × 200 by their names.
  async function takePicture(page, name) {
    const file = path.join(shared.scratch, `${name}.png`);
    await writeFile(file, bandsPng(400, 200, 'x', [[10, 200, 30, 255], [200, 10, 30, 255]]));
    await choosePicture(page, file);
    await waitForPreparedInput(page, `${name}-input.ppm`);
  }
  after(() => closeSiteSession(shared));

  test('they come back after a reload', async () => {
    const { page } = shared.session;
    assert.deepEqual(await shown(page), FIRST);
    await takePicture(page, 'wide');
    await page.click('#fit-inside');
    await page.click('#colour-bck-6');
    // The result's controls, which show once there is a result, by their
    // own click events.
    await page.evaluate(() => {
      document.getElementById('scale-3').click();
      const border = document.getElementById('show-border');
      border.click();
      const brightness = document.getElementById('brightness');
      brightness.value = '20';
      brightness.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.click('#bar-swatch-7');
    const changed = { fit: 'inside', bars: '#dcd71b', bck: '6', brd: 'best', scale: '3', border: false, brightness: '20', shownBrightness: '20' };
    assert.deepEqual(await shown(page), changed);
    await reload(page);
    assert.deepEqual(await shown(page), changed);
    assert.equal(await page.$eval('#choose-bck-chosen', (span) => span.textContent), '6 blue');
  });

  test('the Reset of the adjustments is kept too', async () => {
    const { page } = shared.session;
    await page.evaluate(() => {
      document.getElementById('adjust').open = true;
    });
    await page.click('#adjust-reset');
    await reload(page);
    assert.equal((await shown(page)).brightness, '0');
  });

  // On 400 × 200 the frame at zoom 1 is 200 × 224/283 = 158.3 wide, centred
  // from 120.8; on the picture turned, 200 wide and 252.7 high.
  test('the last crop comes back for the picture it was made on, turned as that picture now is, and for no other', async () => {
    const { page } = shared.session;
    await takePicture(page, 'wide');
    await page.click('#fit-crop');
    await typeEdge(page, 'left', '20');
    const made = { left: '20', top: '0', width: '158', height: '200' };
    assert.deepEqual(await edges(page), made);
    await reload(page);
    await takePicture(page, 'wide');
    assert.deepEqual(await edges(page), made, 'the same picture, after a reload');
    await takePicture(page, 'other');
    assert.deepEqual(await edges(page), { left: '121', top: '0', width: '158', height: '200' }, 'another picture: centred');

    // Made on the picture turned right: a top of 30 puts the frame's centre
    // at (100, 156.35) of 200 × 400, which is (156.35, 100) of the picture
    // as it comes, unturned, after a reload: a frame from 77.2.
    await takePicture(page, 'wide');
    await page.click('#turn-right');
    await page.waitForFunction(() => /200 × 400, turned 90° right/.test(document.getElementById('picture-name').textContent));
    await typeEdge(page, 'top', '30');
    assert.deepEqual(await edges(page), { left: '0', top: '30', width: '200', height: '253' });
    await reload(page);
    await takePicture(page, 'wide');
    assert.deepEqual(await edges(page), { left: '77', top: '0', width: '158', height: '200' });
  });

  test('"Back to the first settings" forgets them', async () => {
    const { page } = shared.session;
    await page.click('#forget-settings');
    // The crop of the picture shown with them.
    assert.equal((await edges(page)).left, '121');
    assert.deepEqual(await shown(page), FIRST);
    assert.equal(await page.evaluate(() => localStorage.getItem('tessera-settings')), null);
    await reload(page);
    assert.deepEqual(await shown(page), FIRST);
    await takePicture(page, 'wide');
    assert.equal((await edges(page)).left, '121');
    assert.deepEqual(shared.session.problems, []);
  });
});
