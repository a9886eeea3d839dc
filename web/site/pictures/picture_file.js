// A chosen or dropped file read into a picture the page can prepare: a P6
// file of the converter's size as it is, anything else through the browser's
// own decoders into its pixels, which the page fits itself. A file that
// cannot be used gives a reason instead.

import { MAX_PICTURE_PIXELS } from '../common/geometry.js';
import { looksLikeP6, parseP6, p6Rgba } from './ppm.js';
import { announcedSize } from './picture_size.js';
import { jpegEndsWhole, looksLikeJpeg } from './jpeg_end.js';
import { undecodableKind, unusableKind } from './file_kind.js';
import { PNG_SIGNATURE, decodePng, pngHasTransparency, pngIsSixteenBit } from './png_decode.js';

// Enough for the size in the header of every format known here, even behind
// a JPEG's largest metadata segments.
const HEADER_PEEK_BYTES = 256 * 1024;
// A PNG ends with an empty IEND chunk: its length, its type and its CRC.
const PNG_END = [0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];
const EIGHT_BIT_MAX = 255;

function megapixels(pixels) {
  return (pixels / 1e6).toFixed(1);
}

function tooLarge(width, height) {
  return (
    `it is ${width} × ${height}, ${megapixels(width * height)} megapixels; ` +
    `the page takes pictures of up to ${megapixels(MAX_PICTURE_PIXELS)} megapixels`
  );
}

function startsWith(bytes, expected) {
  return bytes.length >= expected.length && expected.every((value, i) => bytes[i] === value);
}

// Some browsers draw a PNG cut short as far as it goes, others refuse it:
// here it is refused in every one, before any decoding.
async function pngCutShort(file) {
  if (file.size < PNG_END.length) return true;
  const tail = new Uint8Array(await file.slice(file.size - PNG_END.length).arrayBuffer());
  return !startsWith(tail, PNG_END);
}

// The decoded pixels, R, G, B, A, as the file holds them: no colour
// conversion and no premultiplied alpha, so that every browser hands over
// the same bytes for the same PNG.
function pixelsOf(bitmap) {
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
  // The canvas's own copy let go now rather than when it is collected.
  canvas.width = 0;
  canvas.height = 0;
  return data;
}

// A P6 file of another size is a picture like any other, fitted by the page.
async function fittedP6(bytes, size) {
  if (size.width * size.height > MAX_PICTURE_PIXELS) return { error: tooLarge(size.width, size.height) };
  if (size.width === 0 || size.height === 0) return { error: 'it is a P6 file, but it has no pixels' };
  const pixels = p6Rgba(bytes, size);
  if (pixels.error) return { error: `it is a P6 file, but ${pixels.error}` };
  const bitmap = await createImageBitmap(new ImageData(pixels.rgba, size.width, size.height));
  return { bitmap, rgba: pixels.rgba };
}

const TRANSPARENCY_NOTE = 'Its transparent parts are put on white, as the converter takes no transparency.';

// A PNG with transparency, decoded here: through a canvas its colours would
// come back altered wherever it is not opaque; and a 16-bit one, which each
// browser brings to 8 bits its own way.
async function pngDecodedHere(file) {
  const decoded = await decodePng(new Uint8Array(await file.arrayBuffer()));
  if (decoded.error) return { error: `it is a PNG file, but ${decoded.error}` };
  if (decoded.width * decoded.height > MAX_PICTURE_PIXELS) return { error: tooLarge(decoded.width, decoded.height) };
  // The editor's view of it; the converter is given the decoded bytes.
  const bitmap = await createImageBitmap(new ImageData(decoded.rgba, decoded.width, decoded.height));
  return { bitmap, rgba: decoded.rgba, note: hasTransparency(decoded.rgba) ? TRANSPARENCY_NOTE : null };
}

function hasTransparency(rgba) {
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== EIGHT_BIT_MAX) return true;
  return false;
}

// { exact: rgb, note } for a 224 x 283 P6 file (note: a warning, or null),
// { bitmap, rgba, note } for a decoded picture (its owner closes the bitmap), or
// { error } with the reason in words.
export async function readPictureFile(file) {
  let head;
  try {
    head = new Uint8Array(await file.slice(0, HEADER_PEEK_BYTES).arrayBuffer());
  } catch (error) {
    return { error: `it cannot be read (${error.message})` };
  }
  const unusable = unusableKind(head, file.size);
  if (unusable) return { error: unusable };
  if (looksLikeP6(head)) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const parsed = parseP6(bytes);
    if (parsed.otherSize) return fittedP6(bytes, parsed.otherSize);
    if (parsed.error) return { error: `it is a P6 file, but ${parsed.error}` };
    // The program reads one byte a sample whatever the header says, and so
    // does the page, to give its files.
    const note =
      parsed.maxValue !== null && parsed.maxValue > EIGHT_BIT_MAX
        ? `Its header names ${parsed.maxValue} as the largest value, so its samples are 16-bit; the ` +
          'converter reads one byte a sample, as the tessera program does, so the picture comes out ' +
          'garbled. Save it with 8 bits a sample (pamdepth 255) to convert it as it looks.'
        : null;
    return { exact: parsed.rgb, note };
  }
  const announced = announcedSize(head);
  if (announced && announced.width * announced.height > MAX_PICTURE_PIXELS) {
    return { error: tooLarge(announced.width, announced.height) };
  }
  if (startsWith(head, PNG_SIGNATURE) && (await pngCutShort(file))) {
    return { error: 'it is a PNG file cut short: it does not end with its IEND chunk' };
  }
  if (looksLikeJpeg(head) && !jpegEndsWhole(new Uint8Array(await file.arrayBuffer()))) {
    return { error: 'it is a JPEG file cut short: it has no end-of-image marker' };
  }
  if (startsWith(head, PNG_SIGNATURE) && (pngHasTransparency(head) || pngIsSixteenBit(head))) return pngDecodedHere(file);
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image',
      premultiplyAlpha: 'none',
      colorSpaceConversion: 'none',
    });
  } catch {
    return { error: undecodableKind(head) };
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
  let rgba;
  try {
    rgba = pixelsOf(bitmap);
  } catch (error) {
    bitmap.close();
    return { error: `its pixels cannot be read (${error.message})` };
  }
  const notes = [];
  if (hasTransparency(rgba)) notes.push(TRANSPARENCY_NOTE);
  return { bitmap, rgba, note: notes.length > 0 ? notes.join(' ') : null };
}
