// The frames of an animated PNG, each composited as the format says: a
// frame's region drawn over the canvas (blend: over, or replacing it), shown,
// then disposed of (left, cleared to transparent black, or put back as it
// was before). Each frame's data is decoded by the page's own PNG decoder,
// as a PNG of its own made of the file's header and its palette.

import { decodePng, PNG_SIGNATURE } from './png_decode.js';
import { pngChunk as chunk } from './png_file.js';

const DISPOSE_NONE = 0;
const DISPOSE_BACKGROUND = 1;
const DISPOSE_PREVIOUS = 2;
const BLEND_OVER = 1;
// A delay's denominator of 0 means hundredths of a second.
const DEFAULT_DENOMINATOR = 100;
// The chunks that a frame's own PNG takes from the file: what its pixels
// need to be read.
const KEPT_CHUNKS = new Set(['PLTE', 'tRNS']);

function typeOf(bytes, at) {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

// The chunks of a PNG, { type, data } in order; null where it is no PNG or
// is cut short.
function chunksOf(bytes) {
  if (bytes.length < 8 || !PNG_SIGNATURE.every((v, i) => bytes[i] === v)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunks = [];
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = view.getUint32(at);
    if (at + 12 + length > bytes.length) return null;
    chunks.push({ type: typeOf(bytes, at + 4), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

// How many frames a PNG's animation control names: 0 for a still PNG.
export function apngFrameCount(bytes) {
  const chunks = chunksOf(bytes);
  const control = chunks?.find((c) => c.type === 'acTL' || c.type === 'IDAT');
  if (!control || control.type !== 'acTL' || control.data.length < 8) return 0;
  return new DataView(control.data.buffer, control.data.byteOffset, 8).getUint32(0);
}

// { width, height, frames: [{ rgba, delay }] } (delay in milliseconds), or
// { error } in words.
export async function apngFrames(bytes) {
  const chunks = chunksOf(bytes);
  if (!chunks || chunks[0]?.type !== 'IHDR' || chunks[0].data.length !== 13) return { error: 'it is not a whole PNG file' };
  const header = chunks[0].data;
  const headerView = new DataView(header.buffer, header.byteOffset, 13);
  const width = headerView.getUint32(0);
  const height = headerView.getUint32(4);
  const kept = chunks.filter((c) => KEPT_CHUNKS.has(c.type));
  // Each fcTL with the data that follows it, up to the next.
  const parts = [];
  for (const c of chunks) {
    if (c.type === 'fcTL') {
      if (c.data.length < 26) return { error: 'a frame control chunk is damaged' };
      const v = new DataView(c.data.buffer, c.data.byteOffset, 26);
      parts.push({
        width: v.getUint32(4),
        height: v.getUint32(8),
        x: v.getUint32(12),
        y: v.getUint32(16),
        delay: (1000 * v.getUint16(20)) / (v.getUint16(22) || DEFAULT_DENOMINATOR),
        dispose: c.data[24],
        blend: c.data[25],
        data: [],
      });
    } else if (c.type === 'IDAT' && parts.length > 0) {
      parts[parts.length - 1].data.push(c.data);
    } else if (c.type === 'fdAT' && parts.length > 0) {
      parts[parts.length - 1].data.push(c.data.subarray(4));
    }
  }
  if (parts.length === 0) return { error: 'it holds no frame' };
  const canvas = new Uint8ClampedArray(width * height * 4);
  const frames = [];
  for (let k = 0; k < parts.length; ++k) {
    const part = parts[k];
    if (part.x + part.width > width || part.y + part.height > height || part.width === 0 || part.height === 0)
      return { error: `its frame ${k + 1} lies outside the picture` };
    const frameHeader = header.slice();
    const v = new DataView(frameHeader.buffer);
    v.setUint32(0, part.width);
    v.setUint32(4, part.height);
    const own = new Uint8Array(
      await new Blob([
        new Uint8Array(PNG_SIGNATURE),
        chunk('IHDR', frameHeader),
        ...kept.map((c) => chunk(c.type, c.data)),
        ...part.data.map((d) => chunk('IDAT', d)),
        chunk('IEND', new Uint8Array(0)),
      ]).arrayBuffer(),
    );
    const decoded = await decodePng(own);
    if (decoded.error) return { error: `its frame ${k + 1}: ${decoded.error}` };
    // The first frame's "previous" is the empty canvas.
    const dispose = k === 0 && part.dispose === DISPOSE_PREVIOUS ? DISPOSE_BACKGROUND : part.dispose;
    const before = dispose === DISPOSE_PREVIOUS ? canvas.slice() : null;
    for (let y = 0; y < part.height; ++y)
      for (let x = 0; x < part.width; ++x) {
        const from = 4 * (y * part.width + x);
        const to = 4 * ((part.y + y) * width + part.x + x);
        const alpha = decoded.rgba[from + 3];
        if (part.blend !== BLEND_OVER || alpha === 255) {
          canvas.set(decoded.rgba.subarray(from, from + 4), to);
        } else if (alpha > 0) {
          // Over: straight colours, the result's alpha a + b(1 - a).
          const under = canvas[to + 3];
          const out = alpha * 255 + under * (255 - alpha);
          for (let c = 0; c < 3; ++c)
            canvas[to + c] = Math.round((decoded.rgba[from + c] * alpha * 255 + canvas[to + c] * under * (255 - alpha)) / out);
          canvas[to + 3] = Math.round(out / 255);
        }
      }
    frames.push({ rgba: canvas.slice(), delay: part.delay });
    if (dispose === DISPOSE_BACKGROUND) {
      for (let y = 0; y < part.height; ++y) canvas.fill(0, 4 * ((part.y + y) * width + part.x), 4 * ((part.y + y) * width + part.x + part.width));
    } else if (dispose === DISPOSE_PREVIOUS) {
      canvas.set(before);
    } else if (dispose !== DISPOSE_NONE) {
      return { error: `its frame ${k + 1} names a disposal PNG does not define` };
    }
  }
  return { width, height, frames };
}
