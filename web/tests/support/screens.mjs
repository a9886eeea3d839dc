// The page at the screen sizes it must fit, from a phone's 320 pixels to a
// desktop's 1920, and the screenshots the documents show.

import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';

import { BROWSER_KIND } from './browser.mjs';
import { SCREENSHOT_DIR } from './paths.mjs';

const SCREENS = [
  { width: 320, height: 640 },
  { width: 390, height: 844 },
  { width: 768, height: 1024 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];
const SHOT_WIDTHS = [390, 1280];

// How far the page reaches past the right edge of the window, and the
// widest element that does.
function overflow(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    let widest = null;
    // Within a box that scrolls on its own (the strip of frames, a large
    // view) an element may lie past the edge: the box is what must fit.
    const clipped = (element) => {
      for (let box = element.parentElement; box && box !== document.body; box = box.parentElement)
        if (getComputedStyle(box).overflowX !== 'visible' && box.getBoundingClientRect().right <= width + 0.5) return true;
      return false;
    };
    for (const element of document.querySelectorAll('body *')) {
      const r = element.getBoundingClientRect();
      if (r.width > 0 && r.right > width + 0.5 && !clipped(element) && (!widest || r.right > widest.right))
        widest = { what: element.id || element.tagName, right: Math.round(r.right) };
    }
    return { scroll: document.documentElement.scrollWidth - width, widest };
  });
}

// Every screen size, each checked for sideways scrolling; at SHOT_WIDTHS a
// screenshot named for when, if shots.
export async function checkScreens(page, when, shots) {
  for (const screen of SCREENS) {
    await page.setViewport(screen);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const { scroll, widest } = await overflow(page);
    assert.ok(scroll <= 0 && widest === null, `${when}, ${screen.width} px: ${scroll} px too wide, ${JSON.stringify(widest)}`);
    if (shots && SHOT_WIDTHS.includes(screen.width)) {
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      const shot = path.join(SCREENSHOT_DIR, `page-${screen.width}-${when}-${BROWSER_KIND}.png`);
      await page.screenshot({ path: shot, fullPage: screen.width < 1000 });
    }
  }
}

