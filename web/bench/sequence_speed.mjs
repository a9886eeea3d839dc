// Times the page's conversion of a 24-frame sequence (a pan across the
// sample, one set of colours) beside native tessera-frames on one thread,
// in turn, in one run: the native program, then the page in headless
// Chromium and in headless Firefox, served cross-origin isolated (the
// search on threads, one per core up to 16) and not (the sequence in the
// converter's own worker). The page's time is its own, from Convert to the
// files on offer, for the first conversion in a page just loaded, frames'
// preparation included.
//
// TESSERA_BENCH_CHANGES=K times colours that change at scene cuts instead
// (--changes K); TESSERA_BENCH_SITES=DIR,DIR... the pages served (each a
// row of its own, side by side; build-web/site/ by default), so that a
// change is measured against the page before it; TESSERA_BENCH_BROWSERS
// the browsers (chromium,firefox by default).
//
//   web/test.sh   (builds the page and build-web/native/)
//   node web/bench/sequence_speed.mjs [runs]

import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { launchBrowser } from '../tests/support/browser.mjs';
import { openPage } from '../tests/support/page_driver.mjs';
import { REPO_ROOT, SAMPLE_PPM } from '../tests/support/paths.mjs';
import { chooseFrames, convertSequence, shiftedSample } from '../tests/support/sequence_pages.mjs';
import { serveSite } from '../tests/support/static_server.mjs';
import { SITE_DIR } from '../tests/support/paths.mjs';

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 3);
const FRAMES = 24;
const framesProgram = path.join(REPO_ROOT, 'build-web', 'native', 'bin', 'tessera-frames');
const cores = Math.min(16, os.availableParallelism?.() ?? os.cpus().length);
const changes = process.env.TESSERA_BENCH_CHANGES ? Number(process.env.TESSERA_BENCH_CHANGES) : null;
const sites = (process.env.TESSERA_BENCH_SITES ?? SITE_DIR).split(',');
const browserNames = (process.env.TESSERA_BENCH_BROWSERS ?? 'chromium,firefox').split(',');

async function nativeSeconds(scratch, names) {
  const out = path.join(scratch, 'native-out');
  const start = process.hrtime.bigint();
  const options = changes === null ? [] : ['--changes', String(changes)];
  await run(framesProgram, [...options, out, ...names], { env: { ...process.env, TESSERA_THREADS: '1' }, maxBuffer: 1 << 24 });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function pageSeconds(browserName, isolated, scratch, frames, site) {
  const server = await serveSite(site, { isolated });
  const { browser, close } = await launchBrowser(browserName);
  try {
    const { page } = await openPage(browser, `${server.url}?workers=${cores}`);
    await page.setViewport({ width: 1400, height: 1000 });
    await chooseFrames(page, scratch, frames);
    if (changes !== null) {
      await page.click('#sequence-at-cuts');
      await page.$eval('#sequence-changes', (input, k) => (input.value = String(k)), changes);
    }
    const status = await convertSequence(page);
    if (!status.endsWith('done')) throw new Error(status);
    const where = await page.$eval('#status', (s) =>
      s.dataset.threads === 'true' ? `${s.dataset.workers} threads` : `${s.dataset.workers} search workers`,
    );
    return { seconds: Number(await page.$eval('#status', (s) => s.dataset.milliseconds)) / 1000, where };
  } finally {
    await close();
    await server.close();
  }
}

const scratch = await mkdtemp(path.join(os.tmpdir(), 'tessera-sequence-bench-'));
try {
  const sample = await readFile(SAMPLE_PPM);
  const frames = Array.from({ length: FRAMES }, (_, k) => [`f${String(k).padStart(2, '0')}.ppm`, shiftedSample(sample, 3 * k, 100 - k)]);
  await mkdir(path.join(scratch, 'frames'));
  const names = [];
  for (const [name, bytes] of frames) {
    names.push(path.join(scratch, 'frames', name));
    await writeFile(names.at(-1), bytes);
  }
  const rows = new Map();
  const add = (key, value) => rows.set(key, [...(rows.get(key) ?? []), value]);
  for (let r = 0; r < runs; ++r) {
    add('native tessera-frames, 1 thread', { seconds: await nativeSeconds(scratch, names), where: '' });
    for (const browserName of browserNames)
      for (const isolated of [true, false])
        for (const [i, site] of sites.entries()) {
          const which = sites.length > 1 ? ` (page ${i + 1})` : '';
          add(`${browserName}, ${isolated ? 'isolated' : 'not isolated'}${which}`, await pageSeconds(browserName, isolated, scratch, frames, site));
        }
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const nativeMedian = median(rows.get('native tessera-frames, 1 thread').map((v) => v.seconds));
  console.log(`${FRAMES} frames${changes === null ? '' : `, --changes ${changes}`}, ${runs} runs each, medians; ${cores} cores`);
  for (const [key, values] of rows) {
    const m = median(values.map((v) => v.seconds));
    console.log(`${key.padEnd(34)} ${m.toFixed(2).padStart(7)} s  ${(m / nativeMedian).toFixed(2)} x native  ${values[0].where}`);
  }
} finally {
  await rm(scratch, { recursive: true, force: true });
}
