// Times the page's conversion of the sample beside the native program's, in
// turn, in one run: the native program on one thread, then the page in
// headless Chromium and in headless Firefox, each on one search worker and
// on every core's. The page's
// time is its own, from Convert to the files on offer: for the first
// conversion in a page just loaded (its workers started as it loaded), and
// for the one after it in the same page. For memory, the
// resident set of the browser's processes is sampled through a conversion,
// its peak taken over the idle page's; and the WebAssembly memory of one
// instance, as a search worker and as the coordinator use it, is read in
// the coordinator. The page loaded first installs its service worker, which
// serves the later ones cross-origin isolated, as a returning visitor gets
// it: those search on threads sharing the module's memory (a row says
// "threads"), or else on search workers ("workers"). The last row is the
// page on every core's search worker all the same (?threads=off), for the
// two ways side by side.
//
//   web/test.sh   (builds the page and build-web/native/tessera)
//   node web/bench/page_speed.mjs [runs]
//
// TESSERA_NATIVE names the native program (build-web/native/bin/tessera by
// default); the page is the one in build-web/site/.

import { execFile } from 'node:child_process';
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { launchBrowser } from '../tests/support/browser.mjs';
import { choosePicture, convert, openPage, waitForPreparedInput } from '../tests/support/page_driver.mjs';
import { REPO_ROOT, SAMPLE_PPM, SITE_DIR } from '../tests/support/paths.mjs';
import { serveSite } from '../tests/support/static_server.mjs';
import { processTree, residentKiB } from './process_memory.mjs';

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 5);
const native = process.env.TESSERA_NATIVE ?? path.join(REPO_ROOT, 'build-web', 'native', 'bin', 'tessera');
const allWorkers = Math.min(16, os.availableParallelism?.() ?? os.cpus().length);

async function nativeSeconds(scratch) {
  const start = process.hrtime.bigint();
  await run(native, [SAMPLE_PPM.replace(/\.ppm$/, ''), path.join(scratch, 'preview'), path.join(scratch, 'screen.bin')], {
    env: { ...process.env, TESSERA_THREADS: '1' },
  });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// The WebAssembly memory, in bytes, of the coordinator's instance after a
// conversion and of a fresh instance once it has prepared the picture, as a
// search worker's has.
async function instanceMemory(page) {
  const [coordinator] = page.workers();
  return coordinator.evaluate(async () => {
    const own = (await modulePromise).HEAPU8.length;
    const worker = await instantiateConverter(await compiledPromise);
    if (!worker._tessera_worker_prepare()) throw new Error('no memory');
    return { coordinator: own, searchWorker: worker.HEAPU8.length };
  });
}

function statusOf(page) {
  return page.$eval('#status', (element) => ({
    seconds: Number(element.dataset.milliseconds) / 1000,
    workers: Number(element.dataset.workers),
    threads: element.dataset.threads === 'true',
  }));
}

// The sample converted in a new page, then again in it under another name
// (a picture the page has not shown yet, so that it takes it as new).
async function pageRun(browser, url, workers, pids, again, measureInstances = false, query = '') {
  const { page } = await openPage(browser, `${url}?workers=${workers}${query}`);
  await choosePicture(page, SAMPLE_PPM);
  await page.waitForFunction(() => !document.getElementById('convert').disabled);
  const idle = await residentKiB(pids);
  let peak = idle;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await residentKiB(pids));
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  })();
  const status = await convert(page);
  sampling = false;
  await sampler;
  const first = await statusOf(page);
  // The workers that answered: all asked for, but one not ready in time.
  if (!status.endsWith('done') || first.workers > workers) throw new Error(`the page said: ${status}`);
  await choosePicture(page, again);
  await waitForPreparedInput(page, `${path.basename(again, '.ppm')}-input.ppm`);
  const statusAgain = await convert(page);
  const later = await statusOf(page);
  if (!statusAgain.endsWith('done') || later.workers > workers) throw new Error(`the page said: ${statusAgain}`);
  const instances = measureInstances ? await instanceMemoryIfReachable(page) : null;
  await page.close();
  return {
    seconds: first.seconds,
    laterSeconds: later.seconds,
    extraKiB: peak - idle,
    instances,
    threads: first.threads && later.threads,
  };
}

// Both browsers by default; TESSERA_BENCH_BROWSERS=chromium (or firefox)
// for one.
const browserNames = (process.env.TESSERA_BENCH_BROWSERS ?? 'chromium,firefox').split(',');

// The WebAssembly memory is read inside the coordinator, which puppeteer
// reaches in Chromium alone.
async function instanceMemoryIfReachable(page) {
  try {
    return await instanceMemory(page);
  } catch {
    return null;
  }
}

const scratch = await mkdtemp(path.join(os.tmpdir(), 'tessera-bench-'));
const again = path.join(scratch, 'sample-again.ppm');
await copyFile(SAMPLE_PPM, again);
const server = await serveSite(SITE_DIR);
try {
  for (const browserName of browserNames) {
    const launched = await launchBrowser(browserName);
    try {
      const tree = () => processTree(launched.browser.process().pid);
      const results = { native: [], one: [], all: [], allWorkers: [] };
      // A first conversion of each kind unmeasured, so that every measured one
      // meets a warm cache and a module the browser has already optimised.
      const { instances } = await pageRun(launched.browser, server.url, allWorkers, await tree(), again, true);
      for (let r = 0; r < runs; ++r) {
        results.native.push(await nativeSeconds(scratch));
        results.one.push(await pageRun(launched.browser, server.url, 1, await tree(), again));
        results.all.push(await pageRun(launched.browser, server.url, allWorkers, await tree(), again));
        // The same on search workers, side by side.
        results.allWorkers.push(
          await pageRun(launched.browser, server.url, allWorkers, await tree(), again, false, '&threads=off'),
        );
      }
      const min = (values) => Math.min(...values);
      const nativeMin = min(results.native);
      const row = (count, list) => {
        const on = list.every((r) => r.threads) ? 'threads' : list.some((r) => r.threads) ? 'threads or workers' : 'workers';
        const name = `${count} ${count === 1 ? on.replace(/s\b/g, '') : on}`;
        const seconds = min(list.map((r) => r.seconds));
        const later = min(list.map((r) => r.laterSeconds));
        const mib = (Math.max(...list.map((r) => r.extraKiB)) / 1024).toFixed(0);
        return (
          `| ${browserName}, ${name} | ${seconds.toFixed(3)} | ${(seconds / nativeMin).toFixed(2)}x | ` +
          `${later.toFixed(3)} | ${(later / nativeMin).toFixed(2)}x | ${mib} |`
        );
      };
      console.log(`${browserName}: min of ${runs} runs each, in turn; ${allWorkers} search workers or threads for "all"`);
      console.log(
        '| conversion of the sample | first s | / native 1 thread | later s | / native 1 thread | extra memory MiB |',
      );
      console.log('|---|---:|---:|---:|---:|---:|');
      console.log(`| native, 1 thread | ${nativeMin.toFixed(3)} | 1.00x | | | |`);
      console.log(row(1, results.one));
      console.log(row(allWorkers, results.all));
      console.log(row(allWorkers, results.allWorkers));
      const mib = (bytes) => (bytes / 1048576).toFixed(1);
      if (instances) {
        console.log(
          `WebAssembly memory of an instance: ${mib(instances.searchWorker)} MiB as a search worker's, ` +
            `${mib(instances.coordinator)} MiB as the coordinator's`,
        );
      }
      console.log(`all runs: ${JSON.stringify(results)}`);
    } finally {
      await launched.close();
    }
  }
} finally {
  await server.close();
  await rm(scratch, { recursive: true, force: true });
}
