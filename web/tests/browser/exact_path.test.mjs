// A 224 x 283 P6 picture goes through the page as it is: the screen file and
// the preview the page offers are, byte for byte, what the native program
// writes for the same picture, and the search reports the same progress, on
// a search worker for each core as on a single one or none, and on threads
// sharing the module's memory where the page is cross-origin isolated.

import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { convertNatively, searchLines } from '../support/native.mjs';
import {
  choosePicture,
  convert,
  pageState,
  readDownload,
  waitForMessage,
  waitForPreparedInput,
} from '../support/page_driver.mjs';
import { SAMPLE_PPM, SCREENSHOT_DIR } from '../support/paths.mjs';
import { HEIGHT, WIDTH, decodePng, gradientRgb, noiseRgb, p6File, rgbFromRgba } from '../support/pictures.mjs';
import { BROWSER_KIND } from '../support/browser.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { COLOURS } from '../../site/common/palette.js';

const SCREEN_FILE_BYTES = 9074;
const P6_HEADER = `P6\n${WIDTH} ${HEIGHT}\n255\n`;
const NOISE_SEED = 20261223;
const MAX_WORKERS = 16;

// How the page is opened, how many search workers it must then run, and the
// search kernels of the module it must choose: both browsers have relaxed
// SIMD.
const PER_CORE = (cores) => Math.min(MAX_WORKERS, cores);
const WORKER_SETTINGS = [
  { name: 'a worker per core', slug: 'per-core', query: '', workers: PER_CORE, kernels: 'relaxed_simd128' },
  { name: 'one worker', slug: 'one-worker', query: '?workers=1', workers: () => 1, kernels: 'relaxed_simd128' },
  // The coordinator measuring every combination itself, as when no search
  // worker starts.
  { name: 'no search worker', slug: 'no-worker', query: '?workers=0', workers: () => 0, kernels: 'relaxed_simd128' },
  // The module for engines without relaxed SIMD, on one picture: its kernels
  // are held bit for bit to the literal search by the WebAssembly kernel
  // tests, so this shows the page running it whole.
  {
    name: 'the module without relaxed SIMD',
    slug: 'plain-simd',
    query: '?simd=plain',
    workers: PER_CORE,
    kernels: 'simd128',
    pictures: ['noise'],
  },
  // A page served cross-origin isolated, as the service worker serves it
  // from the second visit: the search on a thread for each core, in the
  // coordinator's module built with threads, in both builds.
  { name: 'threads', slug: 'threads', query: '', isolated: true, threads: true, workers: PER_CORE, kernels: 'relaxed_simd128' },
  {
    name: 'threads without relaxed SIMD',
    slug: 'threads-plain-simd',
    query: '?simd=plain',
    isolated: true,
    threads: true,
    workers: PER_CORE,
    kernels: 'simd128',
    pictures: ['noise'],
  },
];

const PICTURES = [
  { name: 'sample', file: () => readFile(SAMPLE_PPM) },
  { name: 'noise', file: async () => p6File(noiseRgb(NOISE_SEED)) },
  // A comment in the header, which the program skips, and so must the page.
  { name: 'gradient', file: async () => p6File(gradientRgb(), `P6\n# a gradient\n${WIDTH} ${HEIGHT}\n255\n`) },
];

function pixelsOf(p6) {
  return p6.subarray(p6.length - WIDTH * HEIGHT * 3);
}

// What the page shows in a frame drawn on its own thread in the middle of a
// conversion: that such a frame comes at all shows that the work runs elsewhere.
function observeMidway(page) {
  // The page as it stood when its first line came, caught by an observer of
  // the log set up before the click: a conversion on many threads may be
  // over before the test could look again.
  const read = () => page.evaluate(() => window.midwayState);
  read.arm = () =>
    page.evaluate(() => {
      window.midwayState = null;
      const log = document.getElementById('search-log');
      const observer = new MutationObserver(() => {
        if (window.midwayState || !log.querySelector('li')) return;
        window.midwayState = {
          status: document.getElementById('status').textContent,
          shown: log.querySelectorAll('li').length,
          convertDisabled: document.getElementById('convert').disabled,
        };
        observer.disconnect();
      });
      observer.observe(log, { childList: true, subtree: true });
    });
  return read;
}

for (const setting of WORKER_SETTINGS) {
  describe(`a 224 × 283 P6 picture on the page, on ${setting.name}`, () => {
    const shared = {}; // scratch, server, browser, session

    before(() =>
      openSiteSession(shared, 'tessera-web-exact-', setting.query, undefined, { isolated: setting.isolated === true }),
    );

    after(() => closeSiteSession(shared));
    const converted = []; // { preview } of each conversion, in order

    for (const picture of PICTURES.filter(({ name }) => setting.pictures?.includes(name) ?? true)) {
      test(`${picture.name}: the page's screen file, preview and progress are the program's`, async () => {
        const { page } = shared.session;
        const file = await picture.file();
        const native = convertNatively(file);
        const filePath = path.join(shared.scratch, `${picture.name}.ppm`);
        await writeFile(filePath, file);
        await choosePicture(page, filePath);
        await waitForPreparedInput(page, `${picture.name}-input.ppm`);

        // Taken as it is: the prepared input holds the file's own pixels.
        const input = await readDownload(page, 'download-input');
        assert.equal(input.bytes.subarray(0, P6_HEADER.length).toString('latin1'), P6_HEADER);
        assertSameBytes(input.bytes.subarray(P6_HEADER.length), pixelsOf(file), 'prepared input');
        assert.equal(await page.$eval('#fit', (fit) => fit.disabled), true, 'no fit for a picture taken as it is');

        const { status, during } = await convert(page, observeMidway(page));
        assert.match(status, /done$/);
        const program = await native;

        // The progress came as the converter made it, while the page went on.
        assert.doesNotMatch(during.status, /done$/);
        assert.equal(during.convertDisabled, true, 'no second conversion while one runs');
        const shown = await page.$$eval('#search-log li', (items) => items.length);
        assert.ok(during.shown >= 1 && during.shown < shown, `${during.shown} of ${shown} lines shown midway`);
        const { milliseconds, workers, kernels, threads, isolated, cores } = await page.$eval('#status', (element) => ({
          milliseconds: Number(element.dataset.milliseconds),
          workers: Number(element.dataset.workers),
          kernels: element.dataset.kernels,
          threads: element.dataset.threads,
          isolated: self.crossOriginIsolated,
          cores: navigator.hardwareConcurrency,
        }));
        assert.equal(kernels, setting.kernels, 'the search kernels of the module the page chose');
        assert.equal(isolated, setting.isolated === true, 'whether the page is cross-origin isolated');
        assert.equal(threads, String(setting.threads === true), 'whether the search ran on threads');
        assert.ok(milliseconds > 0, 'the time taken is given');
        const started = setting.workers(cores);
        let ran;
        if (setting.threads) {
          // Every thread asked for runs: they share the memory they need.
          assert.equal(workers, started, 'the threads searched on');
          ran = `${workers} threads`;
        } else {
          // Those that answered: at most those started. On a busy machine a
          // worker may not be ready before the coordinator, measuring alone
          // meanwhile, has settled everything; the bytes are the same.
          assert.ok(workers >= 0 && workers <= started, `${workers} of ${started} workers answered`);
          ran = { 0: "the converter's own thread", 1: '1 worker' }[workers] ?? `${workers} workers`;
        }
        assert.equal(status, `Converted in ${(milliseconds / 1000).toFixed(2)} s on ${ran}: done`);

        const screen = await readDownload(page, 'download-screen');
        assert.equal(screen.name, `${picture.name}-screen.bin`);
        assert.equal(screen.bytes.length, SCREEN_FILE_BYTES);
        assertSameBytes(screen.bytes, program.screenFile, 'screen file');

        const preview = await readDownload(page, 'download-preview');
        assert.equal(preview.name, `${picture.name}-preview.png`);
        const png = decodePng(preview.bytes);
        assert.deepEqual([png.width, png.height], [WIDTH, HEIGHT]);
        assert.ok(png.rgba.every((value, i) => i % 4 !== 3 || value === 255), 'the preview is opaque');
        const previewRgb = rgbFromRgba(png.rgba);
        assertSameBytes(previewRgb, program.previewRgb, 'preview pixels');
        converted.push({ preview: previewRgb });

        const shownLines = await page.$$eval('#search-log li', (items) => items.map((item) => item.dataset.line));
        const programLines = searchLines(program.progress);
        assert.ok(programLines.length > 0);
        assert.deepEqual(shownLines, programLines);
        assert.equal(await page.$eval('#dither-progress', (bar) => bar.value), HEIGHT);
        // Every combination the search tries was settled, of the 2,048 less
        // those equivalent to one before.
        const search = await page.$eval('#search-progress', (bar) => ({
          value: bar.value,
          max: bar.max,
          tally: document.getElementById('search-tally').textContent,
        }));
        assert.ok(search.max > 100 && search.max < 2048, `${search.max} combinations`);
        assert.deepEqual(search, { value: search.max, max: search.max, tally: `${search.max} of ${search.max}` });
        // The newest best combination is wholly in view in the list, its
        // error on one line.
        const log = await page.$eval('#search-log', (list) => {
          const shown = list.getBoundingClientRect();
          const top = shown.top + list.clientTop;
          const bottom = top + list.clientHeight;
          const last = list.lastElementChild.getBoundingClientRect();
          const error = list.lastElementChild.querySelector('.error');
          return {
            above: last.top - top,
            below: bottom - last.bottom,
            errorHeight: error.getBoundingClientRect().height,
            lineHeight: parseFloat(getComputedStyle(error).lineHeight),
          };
        });
        assert.ok(log.above >= 0 && log.below >= 0, `the last entry is out of view: ${JSON.stringify(log)}`);
        assert.ok(log.errorHeight < 1.5 * log.lineHeight, `the error wraps: ${JSON.stringify(log)}`);

        // The colours named are those of the program's last search line, which
        // the screen file's register bytes hold too.
        const [, bck, brd, aux] = /^bck=(\d+), brd=(\d+), aux=(\d+);/.exec(programLines.at(-1)).map(Number);
        assert.equal(screen.bytes[0], aux << 4);
        assert.equal(screen.bytes[1], (bck << 4) | 8 | brd);
        const named = await page.$$eval('#colours dd', (items) => items.map((item) => item.textContent));
        assert.deepEqual(named, [bck, brd, aux].map((n) => `${n} ${COLOURS[n].name}`));
        const frame = await page.$eval('#frame', (element) => getComputedStyle(element).backgroundColor);
        assert.equal(frame, `rgb(${COLOURS[brd].rgb.join(', ')})`);
      });
    }

    test('a screenshot after a conversion shows the page and the result', async () => {
      assert.ok(converted.length > 0, 'a conversion came first');
      const { page } = shared.session;
      // Room for the result at 3x beside the picture.
      await page.setViewport({ width: 1600, height: 1200 });
      await page.click('#scale-3');
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      const shot = path.join(SCREENSHOT_DIR, `after-conversion-${BROWSER_KIND}-${setting.slug}.png`);
      await page.screenshot({ path: shot, fullPage: true });

      const { width, height, rgba } = decodePng(await readFile(shot));
      const colours = new Set();
      for (let i = 0; i < rgba.length; i += 4) colours.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
      assert.ok(colours.size > 64, `the screenshot has only ${colours.size} colours`);

      // The result is shown at 3x with crisp pixels: the middle of each 3 x 3
      // block on screen is the preview pixel it stands for. The middle, since
      // the canvas may sit a fraction of a pixel off the screen's grid.
      const box = await page.$eval('#result-canvas', (canvas) => {
        const r = canvas.getBoundingClientRect();
        return { x: r.left + window.scrollX, y: r.top + window.scrollY, width: r.width, height: r.height };
      });
      assert.deepEqual([box.width, box.height], [3 * WIDTH, 3 * HEIGHT]);
      const left = Math.round(box.x);
      const top = Math.round(box.y);
      assert.ok(left + box.width <= width && top + box.height <= height, 'the result is in the screenshot');
      const preview = converted.at(-1).preview;
      let mismatches = 0;
      let first = null;
      for (let y = 0; y < HEIGHT; ++y) {
        for (let x = 0; x < WIDTH; ++x) {
          const s = ((top + 3 * y + 1) * width + left + 3 * x + 1) * 4;
          const p = (y * WIDTH + x) * 3;
          if (rgba[s] !== preview[p] || rgba[s + 1] !== preview[p + 1] || rgba[s + 2] !== preview[p + 2]) {
            ++mismatches;
            first ??= { x, y, shown: [...rgba.subarray(s, s + 3)], preview: [...preview.subarray(p, p + 3)] };
          }
        }
      }
      assert.equal(mismatches, 0, `the shown result differs from the preview, first at ${JSON.stringify(first)}`);
    });

    test('a file the browser cannot decode leaves the result as it was', async () => {
      const { page } = shared.session;
      const before = await pageState(page);
      assert.match(before.status, /done$/);
      const broken = path.join(shared.scratch, 'broken.png');
      // Bytes of no known kind (text would be told as text).
      await writeFile(broken, Buffer.from([0x00, 0x9f, 0x13, 0x37, 0xfe, 0x01, 0x42, 0x00, 0xc3, 0x28]));
      await choosePicture(page, broken);
      const message = await waitForMessage(page);
      assert.match(message, /broken\.png.*cannot decode/);
      assert.deepEqual(await pageState(page), before);
    });

    test('the page asked for its own files only, and for its modules of one build', () => {
      const own = shared.session.requests.filter((url) => url.startsWith(shared.server.url));
      const others = shared.session.requests.filter((url) => !url.startsWith(shared.server.url) && !/^(blob|data):/.test(url));
      assert.deepEqual(others, []);
      const modules = [...new Set(own.filter((url) => url.endsWith('.wasm')).map((url) => url.split('/').pop()))];
      // On threads the coordinator's module fits the pictures, the module
      // with threads converts them, in the same build.
      const build = setting.kernels === 'simd128' ? '' : '_relaxed';
      const expected = [`tessera_web${build}.wasm`, ...(setting.threads ? [`tessera_web_threads${build}.wasm`] : [])];
      assert.deepEqual(modules.sort(), expected.sort());
      assert.deepEqual(shared.session.problems, []);
    });
  });
}
