// One page converts picture after picture on the search workers it started
// for the first: each conversion gives the native program's screen file,
// preview and progress lines, whatever came before it, a picture converted
// again included.

import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively, searchLines } from '../support/native.mjs';
import { choosePicture, convert, readDownload, waitForPreparedInput } from '../support/page_driver.mjs';
import { SAMPLE_PPM } from '../support/paths.mjs';
import { HEIGHT, WIDTH, decodePng, gradientRgb, p6File, rgbFromRgba } from '../support/pictures.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

const MAX_WORKERS = 16;

// In this order, in one page: the sample again after another picture shows
// that each worker measures the picture it was sent last.
const CONVERSIONS = [
  { name: 'sample-first', file: () => readFile(SAMPLE_PPM) },
  { name: 'gradient', file: async () => p6File(gradientRgb()) },
  { name: 'sample-again', file: () => readFile(SAMPLE_PPM) },
];

describe('conversions one after another in one page, on a worker per core', () => {
  const shared = {}; // scratch, server, browser, session

  before(() => openSiteSession(shared, 'tessera-web-repeated-'));
  after(() => closeSiteSession(shared));

  for (const [n, conversion] of CONVERSIONS.entries()) {
    test(`conversion ${n + 1}, ${conversion.name}: the program's files and progress`, async () => {
      const { page } = shared.session;
      const file = await conversion.file();
      const native = convertNatively(file);
      const filePath = path.join(shared.scratch, `${conversion.name}.ppm`);
      await writeFile(filePath, file);
      await choosePicture(page, filePath);
      await waitForPreparedInput(page, `${conversion.name}-input.ppm`);

      const status = await convert(page);
      assert.match(status, /done$/);
      const program = await native;
      const { workers, stopped, cores } = await page.$eval('#status', (element) => ({
        workers: Number(element.dataset.workers),
        stopped: Number(element.dataset.stopped),
        cores: navigator.hardwareConcurrency,
      }));
      // At most those started answered: one not ready before the first
      // search ended (a busy machine) leaves its share to the others. Once
      // started, they take part in every later conversion, and none fails.
      assert.ok(workers >= 0 && workers <= Math.min(MAX_WORKERS, cores), `${workers} workers answered`);
      if (n > 0) {
        assert.ok(workers >= 1, `a later conversion ran on ${workers} search workers`);
        assert.equal(stopped, 0, 'no search worker stopped');
      }

      const screen = await readDownload(page, 'download-screen');
      assert.equal(screen.name, `${conversion.name}-screen.bin`);
      assertSameBytes(screen.bytes, program.screenFile, 'screen file');
      const png = decodePng((await readDownload(page, 'download-preview')).bytes);
      assert.deepEqual([png.width, png.height], [WIDTH, HEIGHT]);
      assertSameBytes(rgbFromRgba(png.rgba), program.previewRgb, 'preview pixels');

      const shownLines = await page.$$eval('#search-log li', (items) => items.map((item) => item.dataset.line));
      assert.deepEqual(shownLines, searchLines(program.progress));
      const search = await page.$eval('#search-progress', (bar) => ({ value: bar.value, max: bar.max }));
      assert.equal(search.value, search.max, 'every combination settled');
    });
  }
});
