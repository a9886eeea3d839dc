// A sequence of pictures converted in the page, as tessera-frames converts
// it: the zip's files are, byte for byte, those the native program writes
// from the zip's own frames with the zip's own command, on search workers'
// page and on threads, with one set of colours, with scene cuts, fixed
// colours and steady cells.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { CONVERSION_TIMEOUT_MS, readDownload } from '../support/page_driver.mjs';
import { nativeProgram, SAMPLE_PPM } from '../support/paths.mjs';
import { assertSameBytes } from '../support/same_bytes.mjs';
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';
import { bandsPng } from '../support/pictures.mjs';

const run = promisify(execFile);
const HEADER = 'P6\n224 283\n255\n';

function framesProgram() {
  return path.join(path.dirname(nativeProgram()), 'tessera-frames');
}

// The sample shifted right by shift pixels and darkened to percent, as a P6.
function shiftedSample(sample, shift, percent) {
  const rgb = sample.subarray(HEADER.length);
  const out = Buffer.alloc(rgb.length);
  for (let y = 0; y < 283; ++y)
    for (let x = 0; x < 224; ++x)
      for (let c = 0; c < 3; ++c) {
        const from = Math.max(0, x - shift);
        out[(y * 224 + x) * 3 + c] = Math.round((rgb[(y * 224 + from) * 3 + c] * percent) / 100);
      }
  return Buffer.concat([Buffer.from(HEADER, 'latin1'), out]);
}

// A picture of another size (320 x 240), which the page crops to fill.
function otherSizePicture() {
  return bandsPng(320, 240, 'x', [
    [200, 30, 40, 255],
    [20, 180, 60, 255],
    [240, 220, 90, 255],
    [30, 40, 160, 255],
  ]);
}

async function unzip(bytes, folder) {
  const zip = path.join(folder, 'frames.zip');
  await writeFile(zip, bytes);
  await run('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, folder]);
  await rm(zip);
}

// The zip's COMMAND.txt run natively in a folder of the zip's frames; every
// file of OUT against the zip's.
async function assertNativeGivesTheZip(zipBytes, scratch) {
  const folder = await mkdtemp(path.join(scratch, 'zip-'));
  await unzip(zipBytes, folder);
  const command = (await readFile(path.join(folder, 'COMMAND.txt'), 'utf8')).trim();
  assert.match(command, /^tessera-frames /);
  await mkdir(path.join(folder, 'native'));
  // The command's names are quoted for a shell; run it in one.
  await run('bash', ['-c', `cd "$1" && "$2" ${command.slice('tessera-frames '.length).replace(' OUT ', ' native/OUT ').replace('--delta SEQUENCE.delta', '--delta native/SEQUENCE.delta')}`, 'bash', folder, framesProgram()], {
    maxBuffer: 1 << 24,
  });
  const native = [...(await readdir(path.join(folder, 'native', 'OUT'))), 'SEQUENCE.delta'];
  const zipFiles = (await readdir(folder)).filter((name) => name.endsWith('.bin') || name.endsWith('.preview.ppm') || name === 'SEQUENCE.delta');
  assert.deepEqual([...zipFiles].sort(), [...native].sort(), 'the same files');
  for (const name of native) {
    const from = name === 'SEQUENCE.delta' ? path.join(folder, 'native', name) : path.join(folder, 'native', 'OUT', name);
    assertSameBytes(await readFile(path.join(folder, name)), await readFile(from), name);
  }
  return { folder, command };
}

async function chooseFrames(page, scratch, files) {
  const paths = [];
  for (const [name, bytes] of files) {
    const at = path.join(scratch, name);
    await writeFile(at, bytes);
    paths.push(at);
  }
  await (await page.$('#picture')).uploadFile(...paths);
  await page.waitForFunction((count) => document.querySelectorAll('#frame-strip li').length === count, { timeout: 30_000 }, files.length);
  await page.waitForFunction(() => !document.getElementById('convert').disabled, { timeout: 60_000 });
}

// Clicks Convert and waits for this conversion's end: the time it took is
// set only once it is done.
async function convertSequence(page) {
  await page.evaluate(() => delete document.getElementById('status').dataset.milliseconds);
  await page.click('#convert');
  await page.waitForFunction(
    () => {
      const status = document.getElementById('status');
      return 'milliseconds' in status.dataset || /failed|cannot|Stopped|stopped/.test(status.textContent);
    },
    { timeout: CONVERSION_TIMEOUT_MS },
  );
  return page.$eval('#status', (element) => element.textContent);
}

async function frames(scratch) {
  const sample = await readFile(SAMPLE_PPM);
  return [
    ['f0.ppm', sample],
    ['f1.ppm', shiftedSample(sample, 6, 95)],
    ['f2.png', otherSizePicture()],
    ['f3.ppm', shiftedSample(sample, 12, 60)],
  ];
}

for (const isolated of [false, true]) {
  describe(`a sequence in the page, ${isolated ? 'on threads' : 'on search workers'}`, () => {
    const shared = {};
    before(() => openSiteSession(shared, 'tessera-web-sequence-', '?workers=2', undefined, { isolated }));
    after(() => closeSiteSession(shared));

    test('one set of colours for every frame: the zip is what tessera-frames writes', async () => {
      const { page } = shared.session;
      await chooseFrames(page, shared.scratch, await frames(shared.scratch));
      assert.equal(await page.$eval('#convert', (b) => b.textContent), 'Convert 4 frames');
      const status = await convertSequence(page);
      assert.match(status, isolated ? /on 2 threads: done$/ : /on the converter's own thread: done$/);
      const zip = await readDownload(page, 'download-zip');
      assert.equal(zip.name, 'f0-frames.zip');
      const { command } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
      assert.equal(command, "tessera-frames --delta SEQUENCE.delta OUT 'f0.ppm' 'f1.ppm' 'f2.ppm' 'f3.ppm'");
      // The player shows a frame, and the closing lines name every frame.
      const lines = await page.$eval('#sequence-lines', (element) => element.textContent);
      for (const name of ['f0', 'f1', 'f2', 'f3']) assert.match(lines, new RegExp(`^${name}\\.ppm: error=\\d+\\.000000`, 'm'));
    });

    test('scene cuts, a fixed border, steady cells and previews: the same files as tessera-frames', async () => {
      const { page } = shared.session;
      await page.click('#sequence-at-cuts');
      await page.$eval('#sequence-changes', (input) => {
        input.value = '1';
      });
      await page.click('#sequence-steady-on');
      await page.click('#sequence-previews');
      await page.click('#sequence-compare');
      await page.click('#colour-brd-0');
      const status = await convertSequence(page);
      assert.match(status, /done$/);
      const zip = await readDownload(page, 'download-zip');
      const { command } = await assertNativeGivesTheZip(zip.bytes, shared.scratch);
      assert.match(command, /^tessera-frames --brd 0 --changes 1 --steady 100000000000 --compare --previews --delta /);
      const lines = await page.$eval('#sequence-lines', (element) => element.textContent);
      assert.match(lines, /^scene cuts: [01] changes?, found in \d+ rounds?/m);
      assert.match(lines, /^at most 1 change: /m);
    });
  });
}
