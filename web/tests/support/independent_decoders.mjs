// Decoders the page's own are held to, none of them the page's: Pillow
// (Debian's python3-pil, through Debian's Python) for animated PNGs, and
// ImageMagick for GIFs.

import { execFile } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const PYTHON = '/usr/bin/python3';
const IMAGEMAGICK = '/usr/bin/convert';

const PILLOW_FRAMES = String.raw`
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
delays = []
with open(sys.argv[2], 'wb') as out:
    for k in range(im.n_frames):
        im.seek(k)
        delays.append(im.info.get('duration'))
        out.write(im.convert(sys.argv[3]).tobytes())
print(json.dumps({'count': im.n_frames, 'width': im.size[0], 'height': im.size[1], 'delays': delays}))
`;

function split(bytes, size, count) {
  return Array.from({ length: count }, (_, k) => bytes.subarray(k * size, (k + 1) * size));
}

// The frames of the file as Pillow composites them, in mode 'RGBA' or
// 'RGB': { count, width, height, delays (ms), frames: [bytes] }.
export async function pillowFrames(file, mode) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'tessera-pillow-'));
  try {
    const out = path.join(folder, 'frames');
    const { stdout } = await run(PYTHON, ['-c', PILLOW_FRAMES, file, out, mode]);
    const told = JSON.parse(stdout);
    const all = await readFile(out);
    return { ...told, frames: split(all, told.width * told.height * mode.length, told.count) };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// A GIF's frames as ImageMagick coalesces them, RGBA, in order.
export async function imageMagickFrames(file) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'tessera-imagemagick-'));
  try {
    await run(IMAGEMAGICK, [file, '-coalesce', '+adjoin', '-depth', '8', `rgba:${path.join(folder, 'frame-%d')}`]);
    const names = (await readdir(folder)).sort((a, b) => Number(a.split('-')[1]) - Number(b.split('-')[1]));
    return Promise.all(names.map(async (name) => new Uint8Array(await readFile(path.join(folder, name)))));
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
