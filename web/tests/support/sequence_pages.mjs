// What the sequence tests do on the page and with the native program:
// choose frames, convert them, and hold the zip the page offers to the files
// tessera-frames writes from the zip's own frames with its own command.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

import { CONVERSION_TIMEOUT_MS } from './page_driver.mjs';
import { nativeProgram } from './paths.mjs';
import { assertSameBytes } from './same_bytes.mjs';

const run = promisify(execFile);
const HEADER = 'P6\n224 283\n255\n';

export function framesProgram() {
  return path.join(path.dirname(nativeProgram()), 'tessera-frames');
}

// The sample shifted right by shift pixels and darkened to percent, as a P6.
export function shiftedSample(sample, shift, percent) {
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

async function unzip(bytes, folder) {
  const zip = path.join(folder, 'frames.zip');
  await writeFile(zip, bytes);
  await run('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, folder]);
  await rm(zip);
}

// The zip's COMMAND.txt run natively in a folder of the zip's frames; every
// file of OUT against the zip's. Gives what the program told (its lines).
export async function assertNativeGivesTheZip(zipBytes, scratch) {
  const folder = await mkdtemp(path.join(scratch, 'zip-'));
  await unzip(zipBytes, folder);
  const command = (await readFile(path.join(folder, 'COMMAND.txt'), 'utf8')).trim();
  assert.match(command, /^tessera-frames /);
  await mkdir(path.join(folder, 'native'));
  // The command's names are quoted for a shell; run it in one.
  const { stderr: told } = await run('bash', ['-c', `cd "$1" && "$2" ${command.slice('tessera-frames '.length).replace(' OUT ', ' native/OUT ').replace('--delta SEQUENCE.delta', '--delta native/SEQUENCE.delta')}`, 'bash', folder, framesProgram()], {
    maxBuffer: 1 << 24,
  });
  const native = [...(await readdir(path.join(folder, 'native', 'OUT'))), 'SEQUENCE.delta'];
  const zipFiles = (await readdir(folder)).filter((name) => name.endsWith('.bin') || name.endsWith('.preview.ppm') || name === 'SEQUENCE.delta');
  assert.deepEqual([...zipFiles].sort(), [...native].sort(), 'the same files');
  for (const name of native) {
    const from = name === 'SEQUENCE.delta' ? path.join(folder, 'native', name) : path.join(folder, 'native', 'OUT', name);
    assertSameBytes(await readFile(path.join(folder, name)), await readFile(from), name);
  }
  return { folder, command, told };
}

// The page's closing lines are the program's last ones, word for word.
export async function assertClosingLinesAreTheProgram(page, told) {
  const shown = (await page.$eval('#sequence-lines', (element) => element.textContent)).split('\n');
  const program = told.trimEnd().split('\n');
  assert.deepEqual(shown, program.slice(-shown.length), 'the closing lines');
}

// Chooses the files at once, as a person would; frames: how many the strip
// then lists (an animation is several).
export async function chooseFrames(page, scratch, files, frames = files.length) {
  const paths = [];
  for (const [name, bytes] of files) {
    const at = path.join(scratch, name);
    await writeFile(at, bytes);
    paths.push(at);
  }
  // The strip there is now is marked, so that one of as many frames is not
  // taken for the new one.
  await page.$$eval('#frame-strip li', (items) => items.forEach((item) => (item.dataset.before = 'true')));
  await (await page.$('#picture')).uploadFile(...paths);
  await page.waitForFunction(
    (count) => {
      const items = document.querySelectorAll('#frame-strip li');
      return items.length === count && ![...items].some((item) => item.dataset.before);
    },
    { timeout: 30_000 },
    frames,
  );
  await page.waitForFunction(() => !document.getElementById('convert').disabled, { timeout: 60_000 });
}

// Clicks the button and waits for the end of what it started: the time it
// took is set only once it is done.
async function clickAndWaitForTheEnd(page, selector) {
  await page.evaluate(() => delete document.getElementById('status').dataset.milliseconds);
  await page.click(selector);
  await page.waitForFunction(
    () => {
      const status = document.getElementById('status');
      return 'milliseconds' in status.dataset || /failed|cannot|Stopped|stopped/.test(status.textContent);
    },
    { timeout: CONVERSION_TIMEOUT_MS },
  );
  return page.$eval('#status', (element) => element.textContent);
}

// Convert, or "Work out the prices first", clicked; the status at its end.
export const convertSequence = (page) => clickAndWaitForTheEnd(page, '#convert');
export const priceSequence = (page) => clickAndWaitForTheEnd(page, '#sequence-price-first');

// tessera-frames run with options on the frames of folder named names;
// what it printed.
export async function runFramesNatively(folder, options, names) {
  const out = await mkdtemp(path.join(folder, 'out-'));
  const { stdout, stderr } = await run(framesProgram(), [...options, out, ...names], { cwd: folder, maxBuffer: 1 << 24 });
  return `${stdout}${stderr}`;
}

// The frames' names as the strip lists them.
export function stripNames(page) {
  return page.$$eval('#frame-strip li .frame-show span', (spans) => spans.map((s) => s.textContent.replace(/^\d+\. /, '')));
}
