// Frames of one size as an animated PNG, which every browser plays: each
// frame whole (no regions, no blending), shown for the same time, looped
// for ever or played once. The first frame is the PNG's own picture, so a
// viewer without animation shows it.

import { PNG_SIGNATURE, filteredRows, pngChunk, rgbHeader, zlib } from '../pictures/png_file.js';

const DISPOSE_NONE = 0;
const BLEND_SOURCE = 0;
const LOOP_FOR_EVER = 0;

function u32(view, at, value) {
  view.setUint32(at, value);
}

// frames: [rgb], each width * height * 3 bytes; delay as a fraction of a
// second, numerator / denominator (1 / 10 for 10 frames a second).
export async function encodeApng(frames, width, height, { numerator, denominator, loop = true }) {
  const parts = [new Uint8Array(PNG_SIGNATURE), pngChunk('IHDR', rgbHeader(width, height))];
  const control = new Uint8Array(8);
  u32(new DataView(control.buffer), 0, frames.length);
  u32(new DataView(control.buffer), 4, loop ? LOOP_FOR_EVER : 1);
  parts.push(pngChunk('acTL', control));
  // fcTL and fdAT share one count, from 0, in the order they come.
  let sequence = 0;
  for (let k = 0; k < frames.length; ++k) {
    const frame = new Uint8Array(26);
    const view = new DataView(frame.buffer);
    u32(view, 0, sequence++);
    u32(view, 4, width);
    u32(view, 8, height);
    u32(view, 12, 0);
    u32(view, 16, 0);
    view.setUint16(20, numerator);
    view.setUint16(22, denominator);
    frame[24] = DISPOSE_NONE;
    frame[25] = BLEND_SOURCE;
    parts.push(pngChunk('fcTL', frame));
    const data = await zlib(filteredRows(frames[k], width, height));
    if (k === 0) parts.push(pngChunk('IDAT', data));
    else {
      const withNumber = new Uint8Array(4 + data.length);
      u32(new DataView(withNumber.buffer), 0, sequence++);
      withNumber.set(data, 4);
      parts.push(pngChunk('fdAT', withNumber));
    }
  }
  parts.push(pngChunk('IEND', new Uint8Array(0)));
  return new Blob(parts, { type: 'image/apng' });
}
