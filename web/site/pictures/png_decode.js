// A PNG's pixels as straight (not premultiplied) R, G, B, A bytes, decoded
// here for the PNGs that carry transparency: a browser hands its decoded
// pixels to a canvas premultiplied by alpha, and reading them back loses the
// colour of every pixel that is not opaque (at alpha 10 only 26 levels of a
// channel survive). Every colour type, bit depth and Adam7 interlacing PNG
// defines; the zlib data is inflated by the browser's own DecompressionStream.
// 16-bit samples are rounded to the nearest 8-bit value.

import { crc32 } from './crc32.js';

export const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const GREY = 0;
const RGB = 2;
const PALETTE = 3;
const GREY_ALPHA = 4;
const RGB_ALPHA = 6;
const CHANNELS = { [GREY]: 1, [RGB]: 3, [PALETTE]: 1, [GREY_ALPHA]: 2, [RGB_ALPHA]: 4 };
const DEPTHS = {
  [GREY]: [1, 2, 4, 8, 16],
  [RGB]: [8, 16],
  [PALETTE]: [1, 2, 4, 8],
  [GREY_ALPHA]: [8, 16],
  [RGB_ALPHA]: [8, 16],
};
const OPAQUE = 255;
const SIXTEEN_BIT_MAX = 65535;
// Adam7's seven passes: first column and row, then the steps between them.
const ADAM7 = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
];
const CHUNK_OVERHEAD = 12;

function typeOf(bytes, at) {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

// Whether a PNG file's chunks say its pixels can be other than opaque: an
// alpha channel, or a tRNS chunk. Looks only at the chunks' headers before
// the first IDAT, which the format puts ahead of the pixel data.
export function pngHasTransparency(bytes) {
  if (bytes.length < PNG_SIGNATURE.length + 25 || !PNG_SIGNATURE.every((v, i) => bytes[i] === v)) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const colourType = bytes[PNG_SIGNATURE.length + 8 + 9];
  if (colourType === GREY_ALPHA || colourType === RGB_ALPHA) return true;
  for (let at = PNG_SIGNATURE.length; at + 8 <= bytes.length; ) {
    const type = typeOf(bytes, at + 4);
    if (type === 'tRNS') return true;
    if (type === 'IDAT' || type === 'IEND') return false;
    at += CHUNK_OVERHEAD + view.getUint32(at);
  }
  return false;
}

// Whether a PNG file's samples are 16-bit: the browsers make 8 bits of them
// each its own way (Chromium cuts, Firefox rounds), so the page decodes such
// a file itself, with one rounding everywhere.
export function pngIsSixteenBit(bytes) {
  if (bytes.length < PNG_SIGNATURE.length + 25 || !PNG_SIGNATURE.every((v, i) => bytes[i] === v)) return false;
  return bytes[PNG_SIGNATURE.length + 8 + 8] === 16;
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filters of one pass's rows in place; returns where its data
// ends, or -1 when the data is short or a filter type unknown.
function unfilter(data, at, rowBytes, rows, step) {
  for (let y = 0; y < rows; ++y) {
    const start = at + y * (rowBytes + 1);
    if (start + rowBytes + 1 > data.length) return -1;
    const filter = data[start];
    const row = start + 1;
    const above = row - rowBytes - 1;
    for (let x = 0; x < rowBytes; ++x) {
      const left = x >= step ? data[row + x - step] : 0;
      const up = y > 0 ? data[above + x] : 0;
      const upLeft = y > 0 && x >= step ? data[above + x - step] : 0;
      let add;
      if (filter === 0) add = 0;
      else if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) add = paeth(left, up, upLeft);
      else return -1;
      data[row + x] = (data[row + x] + add) & 0xff;
    }
  }
  return at + rows * (rowBytes + 1);
}

// The raw value of sample s (0-based, across the row) of a row at `row`.
function sampleAt(data, row, s, depth) {
  if (depth === 8) return data[row + s];
  if (depth === 16) return (data[row + 2 * s] << 8) | data[row + 2 * s + 1];
  const perByte = 8 / depth;
  const byte = data[row + Math.floor(s / perByte)];
  const shift = 8 - depth * ((s % perByte) + 1);
  return (byte >> shift) & ((1 << depth) - 1);
}

function toEightBits(value, depth) {
  if (depth === 8) return value;
  if (depth === 16) return Math.floor((value * OPAQUE + (SIXTEEN_BIT_MAX >> 1)) / SIXTEEN_BIT_MAX);
  // 1, 2 and 4 bits: 255 is a whole multiple of their largest values.
  return value * (OPAQUE / ((1 << depth) - 1));
}

// { rgba, width, height } or { error } with the reason in words.
export async function decodePng(bytes) {
  if (bytes.length < PNG_SIGNATURE.length || !PNG_SIGNATURE.every((v, i) => bytes[i] === v)) {
    return { error: 'it is not a PNG file' };
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let header = null;
  let palette = null;
  let transparency = null;
  const idat = [];
  let ended = false;
  for (let at = PNG_SIGNATURE.length; at < bytes.length && !ended; ) {
    if (at + CHUNK_OVERHEAD > bytes.length) return { error: 'its last chunk is cut short' };
    const length = view.getUint32(at);
    const type = typeOf(bytes, at + 4);
    const end = at + 8 + length;
    if (end + 4 > bytes.length) return { error: `its ${type} chunk is cut short` };
    if (crc32(bytes.subarray(at + 4, end)) !== view.getUint32(end)) return { error: `its ${type} chunk is damaged` };
    const data = bytes.subarray(at + 8, end);
    if (type === 'IHDR') {
      if (length !== 13) return { error: 'its header is damaged' };
      const d = new DataView(data.buffer, data.byteOffset, data.byteLength);
      header = {
        width: d.getUint32(0),
        height: d.getUint32(4),
        depth: data[8],
        colourType: data[9],
        interlace: data[12],
      };
      if (data[10] !== 0 || data[11] !== 0 || data[12] > 1) return { error: 'its header names a method PNG does not define' };
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'tRNS') {
      transparency = data;
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      ended = true;
    }
    at = end + 4;
  }
  if (!header) return { error: 'it has no header' };
  const { width, height, depth, colourType, interlace } = header;
  if (!(DEPTHS[colourType] ?? []).includes(depth)) return { error: 'its header names a colour type PNG does not define' };
  if (width === 0 || height === 0) return { error: 'it has no pixels' };
  if (colourType === PALETTE && (!palette || palette.length % 3 !== 0)) return { error: 'its palette is missing' };
  if (!ended) return { error: 'it is cut short: it does not end with its IEND chunk' };

  let data;
  try {
    data = await inflate(new Uint8Array(await new Blob(idat).arrayBuffer()));
  } catch {
    return { error: 'its pixel data is damaged' };
  }

  const channels = CHANNELS[colourType];
  const bitsPerPixel = channels * depth;
  // The filters' unit: the bytes of one pixel, or 1 where a pixel is smaller.
  const step = Math.max(1, bitsPerPixel >> 3);
  const rgba = new Uint8ClampedArray(width * height * 4);
  // tRNS names one colour of a grey or RGB picture, at the file's own depth,
  // as wholly transparent: its samples, read once.
  const colourSamples = colourType === GREY || colourType === GREY_ALPHA ? 1 : 3;
  let key = null;
  if (transparency && (colourType === GREY || colourType === RGB) && transparency.length >= 2 * colourSamples) {
    key = [];
    for (let c = 0; c < colourSamples; ++c) key.push((transparency[2 * c] << 8) | transparency[2 * c + 1]);
  }
  const hasAlpha = colourType === GREY_ALPHA || colourType === RGB_ALPHA;
  const put = (x, y, row, i) => {
    const o = 4 * (y * width + x);
    if (colourType === PALETTE) {
      const index = sampleAt(data, row, i, depth);
      if (3 * index + 2 >= palette.length) return false;
      rgba[o] = palette[3 * index];
      rgba[o + 1] = palette[3 * index + 1];
      rgba[o + 2] = palette[3 * index + 2];
      rgba[o + 3] = transparency && index < transparency.length ? transparency[index] : OPAQUE;
      return true;
    }
    const first = i * channels;
    let keyed = key !== null;
    for (let c = 0; c < colourSamples; ++c) {
      const value = sampleAt(data, row, first + c, depth);
      if (keyed && value !== key[c]) keyed = false;
      const eight = toEightBits(value, depth);
      if (colourSamples === 1) rgba.fill(eight, o, o + 3);
      else rgba[o + c] = eight;
    }
    if (hasAlpha) rgba[o + 3] = toEightBits(sampleAt(data, row, first + channels - 1, depth), depth);
    // A keyed pixel reads back as 0, 0, 0, 0, as from a canvas.
    else if (keyed) rgba.fill(0, o, o + 4);
    else rgba[o + 3] = OPAQUE;
    return true;
  };

  const passes = interlace === 1 ? ADAM7 : [[0, 0, 1, 1]];
  let at = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const columns = width > x0 ? Math.ceil((width - x0) / dx) : 0;
    const rows = height > y0 ? Math.ceil((height - y0) / dy) : 0;
    // An empty pass has no rows, not even their filter bytes.
    if (columns === 0 || rows === 0) continue;
    const rowBytes = Math.ceil((columns * bitsPerPixel) / 8);
    const next = unfilter(data, at, rowBytes, rows, step);
    if (next < 0) return { error: 'its pixel data is damaged' };
    for (let r = 0; r < rows; ++r) {
      const row = at + r * (rowBytes + 1) + 1;
      for (let c = 0; c < columns; ++c) {
        if (!put(x0 + c * dx, y0 + r * dy, row, c)) return { error: 'a pixel names a colour its palette lacks' };
      }
    }
    at = next;
  }
  return { rgba, width, height };
}
