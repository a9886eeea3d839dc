// The memory a large picture keeps once it is taken and its input made:
// the resident set of the browser's processes, sampled while a 49-megapixel
// picture is read, decoded and prepared (its peak) and once the page has
// been idle a while after (what it keeps), each over the idle page's. One
// PNG with an alpha channel (decoded by the page's own decoder) and one
// JPEG (decoded by the browser), in each browser; the pages compared, side
// by side in one run, are the sites named on the command line (the first
// build-web/site/ by default), so that a change is measured against the
// page before it.
//
//   node bench/picture_memory.mjs [SITE_DIR...]

import { execFile } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { launchBrowser } from '../tests/support/browser.mjs';
import { choosePicture, openPage, waitForPreparedInput } from '../tests/support/page_driver.mjs';
import { SITE_DIR } from '../tests/support/paths.mjs';
import { bandsPng } from '../tests/support/pictures.mjs';
import { serveSite } from '../tests/support/static_server.mjs';
import { processTree, residentKiB } from './process_memory.mjs';

const run = promisify(execFile);
const SIDE = 7000; // 49.0 megapixels, within the page's 50
const SAMPLE_EVERY_MS = 50;
const SETTLE_MS = 5000;

async function residentMiB(browser) {
  return (await residentKiB(await processTree(browser.process().pid))) / 1024;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function measure(browser, url, file, name) {
  const { page } = await openPage(browser, url);
  try {
    await sleep(SETTLE_MS);
    const idle = await residentMiB(browser);
    let peak = idle;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await residentMiB(browser));
        await sleep(SAMPLE_EVERY_MS);
      }
    })();
    await choosePicture(page, file);
    await page.waitForFunction(
      (name) => document.getElementById('download-input').download === name,
      { timeout: 120_000 },
      name,
    );
    await sleep(SETTLE_MS);
    sampling = false;
    await sampler;
    const kept = await residentMiB(browser);
    return { peak: peak - idle, kept: kept - idle };
  } finally {
    await page.close();
  }
}

const sites = process.argv.slice(2);
if (sites.length === 0) sites.push(SITE_DIR);
const scratch = await mkdtemp(path.join(os.tmpdir(), 'tessera-memory-'));
try {
  const png = path.join(scratch, 'huge.png');
  await writeFile(png, bandsPng(SIDE, SIDE, 'x', [[200, 40, 30, 255], [30, 160, 220, 255], [240, 230, 200, 255]]));
  const jpeg = path.join(scratch, 'huge.jpg');
  await run('convert', ['-size', `${SIDE}x${SIDE}`, 'gradient:#c82818-#1ea0dc', '-quality', '90', jpeg]);
  const servers = await Promise.all(sites.map((site) => serveSite(site)));
  try {
    console.log(`| browser | picture | site | peak MiB | kept MiB |`);
    console.log(`| --- | --- | --- | --- | --- |`);
    for (const browserName of (process.env.TESSERA_BENCH_BROWSERS ?? 'chromium,firefox').split(',')) {
      for (const [file, name] of [[png, 'huge-input.ppm'], [jpeg, 'huge-input.ppm']]) {
        for (const [i, server] of servers.entries()) {
          // A browser of its own for each, so that nothing one kept counts for another.
          const launched = await launchBrowser(browserName);
          try {
            const { peak, kept } = await measure(launched.browser, server.url, file, name);
            console.log(`| ${browserName} | ${path.basename(file)} | ${i + 1} | ${peak.toFixed(0)} | ${kept.toFixed(0)} |`);
          } finally {
            await launched.close();
          }
        }
      }
    }
  } finally {
    for (const server of servers) await server.close();
  }
} finally {
  await rm(scratch, { recursive: true, force: true });
}
