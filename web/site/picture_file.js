// A chosen or dropped file read into a picture the page can prepare: a P6
// file of the converter's size as it is, anything else through the browser's
// own decoders. A file that cannot be used gives a reason instead.

import { MAX_PICTURE_PIXELS } from './geometry.js';
import { looksLikeP6, parseP6 } from './ppm.js';
import { announcedSize } from './picture_size.js';

// Enough for the size in the header of every format known here, even behind
// a JPEG's largest metadata segments.
const HEADER_PEEK_BYTES = 256 * 1024;

function megapixels(pixels) {
  return (pixels / 1e6).toFixed(1);
}

function tooLarge(width, height) {
  return (
    `it is ${width} × ${height}, ${megapixels(width * height)} megapixels; ` +
    `the page takes pictures of up to ${megapixels(MAX_PICTURE_PIXELS)} megapixels`
  );
}

// { exact: rgb } for a 224 x 283 P6 file, { bitmap } for a decoded picture
// (its owner closes it), or { error } with the reason in words.
export async function readPictureFile(file) {
  let head;
  try {
    head = new Uint8Array(await file.slice(0, HEADER_PEEK_BYTES).arrayBuffer());
  } catch (error) {
    return { error: `it cannot be read (${error.message})` };
  }
  if (looksLikeP6(head)) {
    const parsed = parseP6(new Uint8Array(await file.arrayBuffer()));
    return parsed.error ? { error: `it is a P6 file, but ${parsed.error}` } : { exact: parsed.rgb };
  }
  const announced = announcedSize(head);
  if (announced && announced.width * announced.height > MAX_PICTURE_PIXELS) {
    return { error: tooLarge(announced.width, announced.height) };
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    return { error: 'the browser cannot decode it as a picture (PNG, JPEG, GIF, WebP, BMP or a P6 .ppm)' };
  }
  if (bitmap.width * bitmap.height > MAX_PICTURE_PIXELS) {
    const { width, height } = bitmap;
    bitmap.close();
    return { error: tooLarge(width, height) };
  }
  if (bitmap.width === 0 || bitmap.height === 0) {
    bitmap.close();
    return { error: 'it has no pixels' };
  }
  return { bitmap };
}
