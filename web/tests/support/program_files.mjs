// After a conversion: the page offers the program's screen file and preview
// and shows its progress lines, and offers Convert again.

import assert from 'node:assert/strict';

import { searchLines } from './native.mjs';
import { readDownload } from './page_driver.mjs';
import { decodePng, rgbFromRgba } from './pictures.mjs';
import { assertSameBytes } from './same_bytes.mjs';

export async function assertShowsProgramFiles(page, program) {
  assertSameBytes((await readDownload(page, 'download-screen')).bytes, program.screenFile, 'screen file');
  const png = decodePng((await readDownload(page, 'download-preview')).bytes);
  assertSameBytes(rgbFromRgba(png.rgba), program.previewRgb, 'preview pixels');
  const shownLines = await page.$$eval('#search-log li', (items) => items.map((item) => item.dataset.line));
  assert.deepEqual(shownLines, searchLines(program.progress));
  assert.equal(await page.$eval('#convert', (button) => button.disabled), false, 'Convert is offered again');
}
