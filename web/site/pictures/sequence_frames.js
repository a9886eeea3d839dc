// The frames that the files chosen at once make, in order: each still
// picture one frame, each animated GIF or PNG its frames in their order; the
// files by name, by their bytes as the C locale sorts them (as
// tessera-convert-folder takes a folder's), so that f10 follows f1 only
// where the names are padded. With them, the player's rate for an
// animation, and a frame's thumbnail.

import { animationFrames } from './animation_file.js';
import { readPictureFile } from './picture_file.js';
import { pixelsOf } from './picture_intake.js';

const THUMB_SIDE = 64;
const MOST_RATE = 60;

function byName(a, b) {
  return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

// { frames: [{ file, name }], delays } (delays: an animation's frames'
// times, in milliseconds), or { refused: { name, reason } } for the first
// animation that cannot be read.
export async function framesOf(files) {
  const frames = [];
  const delays = [];
  for (const file of [...files].sort(byName)) {
    let animation = null;
    try {
      animation = await animationFrames(file);
    } catch (error) {
      animation = { error: error.message };
    }
    if (animation?.error) return { refused: { name: file.name, reason: animation.error } };
    if (!animation) {
      frames.push({ file, name: file.name });
      continue;
    }
    for (const frame of animation.frames) {
      frames.push({ file: frame, name: frame.name });
      delays.push(frame.delay);
    }
  }
  return { frames, delays };
}

// The player's rate for an animation: its frames' usual time, as a whole
// number of frames a second.
export function rateFor(delays) {
  const sorted = [...delays].sort((a, b) => a - b);
  const usual = sorted[Math.floor(sorted.length / 2)];
  return Math.min(MOST_RATE, Math.max(1, Math.round(1000 / usual)));
}

// A frame's thumbnail, small and drawn by the browser where it can decode
// the file; a P6 through the page's own reader.
export async function frameThumbnail(file) {
  try {
    const source = file.decoded ? new ImageData(file.decoded.rgba, file.decoded.width, file.decoded.height) : file;
    return await createImageBitmap(source, { resizeWidth: THUMB_SIDE, resizeQuality: 'low' });
  } catch {
    const picture = await readPictureFile(file);
    if (picture.error) return null;
    if (picture.bitmap) return picture.bitmap;
    const { rgba, width, height } = pixelsOf(picture);
    return createImageBitmap(new ImageData(rgba, width, height));
  }
}
