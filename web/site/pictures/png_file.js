// RGB pixels as a PNG file, 8 bits a sample and no alpha channel, written
// here rather than by a canvas: a canvas writes RGBA, in one browser
// premultiplied on the way, and every PNG the page offers is to be the same
// kind of file. The pixel data is compressed by the browser's own zlib
// (CompressionStream 'deflate' is the zlib format PNG asks for).

import { crc32 } from './crc32.js';

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const BIT_DEPTH = 8;
const COLOUR_TYPE_RGB = 2;
const FILTER_NONE = 0;
const RGB_BYTES = 3;
const IHDR_LENGTH = 13;

export function pngChunk(type, data) {
  const bytes = new Uint8Array(12 + data.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(data, 8);
  view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
  return bytes;
}

export async function zlib(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export const PNG_SIGNATURE = SIGNATURE;

// The IHDR chunk's data for 8-bit RGB.
export function rgbHeader(width, height) {
  const header = new Uint8Array(IHDR_LENGTH);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = BIT_DEPTH;
  header[9] = COLOUR_TYPE_RGB;
  // Compression, filter method and interlace: the only ones PNG defines, none.
  return header;
}

// The rows of rgb, each after its filter byte (none), as IDAT compresses them.
export function filteredRows(rgb, width, height) {
  const rowBytes = width * RGB_BYTES;
  const filtered = new Uint8Array(height * (rowBytes + 1));
  for (let y = 0; y < height; ++y) {
    filtered[y * (rowBytes + 1)] = FILTER_NONE;
    filtered.set(rgb.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
  }
  return filtered;
}

// rgb: width * height * 3 bytes, row by row. Resolves to a Blob.
export async function encodePngRgb(rgb, width, height) {
  const parts = [
    new Uint8Array(SIGNATURE),
    pngChunk('IHDR', rgbHeader(width, height)),
    pngChunk('IDAT', await zlib(filteredRows(rgb, width, height))),
    pngChunk('IEND', new Uint8Array(0)),
  ];
  return new Blob(parts, { type: 'image/png' });
}
