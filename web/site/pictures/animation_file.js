// An animated GIF or PNG taken as the frames of a sequence: each frame as
// it is shown, decoded here (a browser's decoder gives a page the first
// alone), named for the file and its place in it ("walk-001" onwards). A
// still picture is no animation: null.

import { apngFrameCount, apngFrames } from './apng_frames.js';
import { gifFrameCount, gifFrames, looksLikeGif } from './gif_frames.js';
import { PNG_SIGNATURE } from './png_decode.js';
import { readPictureFile } from './picture_file.js';

// The most pixels of all an animation's frames together that the page
// decodes: 300 frames of 640 x 480, held as RGBA, about 370 MB.
const MOST_ANIMATION_PIXELS = 300 * 640 * 480;

function baseOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// null for a still picture; else { frames: [{ name, decoded, delay }] } or
// { error } in words.
export async function animationFrames(file) {
  const head = new Uint8Array(await file.slice(0, 64).arrayBuffer());
  const isGif = looksLikeGif(head);
  const isPng = PNG_SIGNATURE.every((v, i) => head[i] === v);
  if (!isGif && !isPng) return null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const count = isGif ? gifFrameCount(bytes) : apngFrameCount(bytes);
  if (count < 2) return null;
  const frames = isGif ? gifFrameCount(bytes, Infinity) : count;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const pixels = isGif ? view.getUint16(6, true) * view.getUint16(8, true) : view.getUint32(16) * view.getUint32(20);
  if (pixels * frames > MOST_ANIMATION_PIXELS) return { error: 'its frames together are too large for the page to hold' };
  const decoded = isGif ? gifFrames(bytes) : await apngFrames(bytes);
  if (decoded.error) return { error: decoded.error };
  const digits = Math.max(3, String(decoded.frames.length).length);
  const base = baseOf(file.name);
  return {
    frames: decoded.frames.map((frame, k) => ({
      name: `${base}-${String(k + 1).padStart(digits, '0')}.png`,
      decoded: { rgba: frame.rgba, width: decoded.width, height: decoded.height },
      delay: frame.delay,
    })),
  };
}

// readPictureFile's answer for a frame of a sequence: a file, or a frame
// decoded from an animation.
export async function readFrameSource(source) {
  if (!source.decoded) return readPictureFile(source);
  const { rgba, width, height } = source.decoded;
  // A copy: the converter is handed the pixels, and the frame is kept.
  const copy = new Uint8ClampedArray(rgba);
  const bitmap = await createImageBitmap(new ImageData(copy, width, height));
  return { bitmap, rgba: copy, note: null };
}
