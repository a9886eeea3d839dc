// The native program run on a picture, for the page's files to be judged
// against.

import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { nativeFixedColours, nativeProgram, nativeViewer } from './paths.mjs';

const run = promisify(execFile);
const PREVIEW_HEADER = 'P6\n224 283\n255\n';

// Resolves to { screenFile, previewRgb, progress } of the program's run on
// the P6 file's bytes: the screen file, the preview's pixels after its
// header, and what it printed on standard error.
export async function convertNatively(p6Bytes) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'tessera-native-'));
  try {
    await writeFile(path.join(dir, 'in.ppm'), p6Bytes);
    const { stderr } = await run(
      nativeProgram(),
      [path.join(dir, 'in'), path.join(dir, 'preview'), path.join(dir, 'screen.bin')],
      { maxBuffer: 1 << 20 },
    );
    const screenFile = await readFile(path.join(dir, 'screen.bin'));
    const preview = await readFile(path.join(dir, 'preview.ppm'));
    if (preview.subarray(0, PREVIEW_HEADER.length).toString('latin1') !== PREVIEW_HEADER) {
      throw new Error('the native preview has an unexpected header');
    }
    return { screenFile, previewRgb: preview.subarray(PREVIEW_HEADER.length), progress: stderr };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The "bck=..." lines of the search, each with its line feed.
export function searchLines(progress) {
  return progress.split(/(?<=\n)/).filter((line) => line.startsWith('bck='));
}

// The same with colours fixed ({ bck, brd, aux }, any left out for the
// search), by the converter's own fixed-colour conversion.
export async function convertNativelyFixed(p6Bytes, fixed) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'tessera-native-fixed-'));
  const colour = (n) => (n === undefined ? '-' : String(n));
  try {
    await writeFile(path.join(dir, 'in.ppm'), p6Bytes);
    const { stderr } = await run(
      nativeFixedColours(),
      [path.join(dir, 'in.ppm'), colour(fixed.bck), colour(fixed.brd), colour(fixed.aux), path.join(dir, 'preview.ppm'), path.join(dir, 'screen.bin')],
      { maxBuffer: 1 << 20 },
    );
    const screenFile = await readFile(path.join(dir, 'screen.bin'));
    const preview = await readFile(path.join(dir, 'preview.ppm'));
    return { screenFile, previewRgb: preview.subarray(PREVIEW_HEADER.length), progress: stderr };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The PNG tessera-view draws of a screen file with these options.
export async function viewNatively(screenFile, options) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'tessera-native-view-'));
  try {
    await writeFile(path.join(dir, 'screen.bin'), screenFile);
    await run(nativeViewer(), [...options, path.join(dir, 'screen.bin'), path.join(dir, 'view.png')]);
    return await readFile(path.join(dir, 'view.png'));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
