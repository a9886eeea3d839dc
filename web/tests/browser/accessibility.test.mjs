// The page for everyone: axe-core finds no violation before, during and
// after a conversion; the live region tells of the stages, not of every
// line; both pictures have text alternatives; and a person with a keyboard
// alone can choose a picture, move and zoom the crop, convert and reach the
// files, seeing where the focus is all the way.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { assertNoViolations, axeViolations } from '../support/axe.mjs';
import { convert, currentInput, waitForPreparedInput } from '../support/page_driver.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

// Presses Tab until the element with id has the focus; false if it never does.
async function tabTo(page, id, most = 60) {
  for (let i = 0; i < most; ++i) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((id) => document.activeElement?.id === id, id)) return true;
  }
  return false;
}

// Whether the focused element shows where the focus is.
function focusShows(page) {
  return page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
  });
}

describe('the page for everyone', () => {
  const shared = {}; // scratch, server, browser, session
  let photo;

  before(async () => {
    await openSiteSession(shared, 'tessera-web-a11y-');
    photo = path.join(shared.scratch, 'photo.png');
    await writeFile(photo, bandsPng(640, 400, 'x', [[200, 40, 30, 255], [30, 160, 60, 255], [20, 40, 200, 255]]));
  });

  after(() => closeSiteSession(shared));

  test('axe-core finds nothing before, during and after a conversion; the live region tells the stages', async () => {
    const { page } = shared.session;
    assertNoViolations(await axeViolations(page), 'before a picture');
    await (await page.$('#picture')).uploadFile(photo);
    await waitForPreparedInput(page, 'photo-input.ppm');
    assertNoViolations(await axeViolations(page), 'with a picture');

    // Every text the live region takes during the conversion.
    await page.evaluate(() => {
      window.statusTexts = [];
      new MutationObserver(() => window.statusTexts.push(document.getElementById('status').textContent)).observe(
        document.getElementById('status'),
        { childList: true, characterData: true, subtree: true },
      );
    });
    const started = Date.now();
    const { status, during } = await convert(page, () => axeViolations(page));
    const seconds = (Date.now() - started) / 1000;
    assert.match(status, /done$/);
    assertNoViolations(during, 'during a conversion');
    assertNoViolations(await axeViolations(page), 'after a conversion');

    const texts = await page.evaluate(() => window.statusTexts);
    assert.ok(texts.length <= 4 + Math.ceil(seconds / 1.5), `${texts.length} announcements in ${seconds} s: ${texts}`);
    assert.ok(!texts.some((text) => /line \d+/i.test(text)), `a line by line announcement: ${texts}`);
    assert.match(texts.at(-1), /done$/);

    // Text alternatives: the input by its name, the result by its colours.
    const input = await page.$eval('#input-canvas', (canvas) => canvas.getAttribute('aria-label'));
    assert.match(input, /photo, cropped to fill/);
    const result = await page.$eval('#result-canvas', (canvas) => canvas.getAttribute('aria-label'));
    const colours = await page.$$eval('#colours dd', (items) => items.map((item) => item.textContent));
    for (const colour of colours) assert.ok(result.includes(colour), `${result} names ${colour}`);
  });

  test('with the keyboard alone: choose, crop, convert, reach the files', async () => {
    const { page } = shared.session;
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Choose a picture.');
    assert.ok(await tabTo(page, 'picture'), 'the file chooser is reached by Tab');
    assert.ok(await focusShows(page), 'the focus shows on the file chooser');
    // The system's file dialog, which Enter opens, stands in here.
    await (await page.$('#picture')).uploadFile(photo);
    await waitForPreparedInput(page, 'photo-input.ppm');

    assert.ok(await tabTo(page, 'crop-frame'), 'the crop frame is reached by Tab');
    assert.ok(await focusShows(page), 'the focus shows on the crop frame');
    const frame = () => page.$eval('#crop-frame', (f) => f.getAttribute('aria-valuetext'));
    assert.equal(await frame(), 'crop 50 % from the left, zoom 1.0×');
    await page.keyboard.press('+');
    await page.keyboard.press('ArrowLeft');
    assert.match(await frame(), /^crop 4\d % from the left, 50 % from the top, zoom 1\.3×$/);
    const input = await currentInput(page);

    assert.ok(await tabTo(page, 'convert'), 'Convert is reached by Tab');
    assert.ok(await focusShows(page), 'the focus shows on Convert');
    await page.keyboard.press('Enter');
    // While it runs the focus is on Stop, not lost to the top of the page.
    await page.waitForFunction(() => document.activeElement?.id === 'stop' || /done$/.test(document.getElementById('status').textContent));
    await page.waitForFunction(() => /done$/.test(document.getElementById('status').textContent), { timeout: 240_000 });
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'result', 'the focus moves to the result');
    const inView = await page.$eval('#result-canvas', (canvas) => {
      const r = canvas.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    });
    assert.ok(inView, 'the result is in view');

    assert.ok(await tabTo(page, 'download-screen', 30), 'the screen file is reached by Tab from the result');
    assert.ok(await focusShows(page), 'the focus shows on the link');
    const link = await page.$eval('#download-screen', (a) => ({ href: a.href, name: a.download, height: a.getBoundingClientRect().height }));
    assert.match(link.href, /^blob:/);
    assert.equal(link.name, 'photo-screen.bin');
    assert.ok(link.height >= 24, `the link is ${link.height} pixels tall`);
    // The input converted is the one the keys made.
    const converted = await (await page.$('#download-result-input')).evaluate(async (a) =>
      Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer())),
    );
    assert.ok(Buffer.from(converted).equals(input), 'the input converted is the cropped one');
    assert.deepEqual(shared.session.problems, []);
  });
});
