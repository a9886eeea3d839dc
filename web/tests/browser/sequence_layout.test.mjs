// A sequence in the page on any screen, with its strip, its table of
// prices and its player: no sideways scrolling, nothing axe-core finds,
// before converting, with the prices and while the animation plays; screenshots at 390 and 1280 pixels for the
// documents.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { assertNoViolations, axeViolations } from '../support/axe.mjs';
import { bandsPng } from '../support/pictures.mjs';
import { checkScreens } from '../support/screens.mjs';
import { chooseFrames, convertSequence, priceSequence } from '../support/sequence_pages.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const COLOURS = [
  [220, 120, 40, 255],
  [40, 140, 220, 255],
  [250, 230, 200, 255],
  [30, 30, 60, 255],
];

// Six frames of a walk of bands across a picture larger than the screen.
function walk() {
  return Array.from({ length: 6 }, (_, k) => [
    `walk-${k + 1}.png`,
    bandsPng(600, 400, 'x', [...COLOURS.slice(k % 4), ...COLOURS.slice(0, k % 4)]),
  ]);
}

describe('a sequence on any screen', () => {
  const shared = {};
  before(() => openSiteSession(shared, 'tessera-web-sequence-layout-', '?workers=2'));
  after(() => closeSiteSession(shared));

  test('the strip and the player fit every screen, and axe-core finds nothing', async () => {
    const { page } = shared.session;
    await chooseFrames(page, shared.scratch, walk());
    assertNoViolations(await axeViolations(page), 'with a sequence');
    await checkScreens(page, 'sequence', true);

    await page.setViewport({ width: 1280, height: 800 });
    // The table of prices, its errors 18 digits wide, on every screen too.
    assert.match(await priceSequence(page), /done$/);
    assert.equal(await page.$$eval('#sequence-price-rows tr', (rows) => rows.length), 3);
    assertNoViolations(await axeViolations(page), 'with the table of prices');
    await checkScreens(page, 'sequence-prices', true);
    await page.setViewport({ width: 1280, height: 800 });
    await page.click('#sequence-at-cuts');
    assert.match(await convertSequence(page), /done$/);
    // The player in view, with the focus on it, as a picture's result is.
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'sequence-result');
    await page.click('#player-play');
    await page.waitForFunction(() => document.getElementById('player-timeline').value !== '0', { timeout: 10_000 });
    assert.equal(await page.$eval('#player-play', (b) => b.getAttribute('aria-pressed')), 'true');
    assertNoViolations(await axeViolations(page), 'while the animation plays');
    await checkScreens(page, 'sequence-playing', true);
    await page.click('#player-play');
    assert.deepEqual(shared.session.problems, []);
  });
});
