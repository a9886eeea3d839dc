// The converter's input made from a decoded picture: fitted to 224 x 283 and
// drawn onto white, so that transparent parts come out white.

import { PICTURE_BYTES, PICTURE_HEIGHT, PICTURE_WIDTH } from './geometry.js';
import { sourceRectangle } from './fit.js';

const canvas = document.createElement('canvas');
canvas.width = PICTURE_WIDTH;
canvas.height = PICTURE_HEIGHT;
const context = canvas.getContext('2d', { willReadFrequently: true });

// The PICTURE_BYTES RGB bytes of the fitted picture.
export function preparePicture(bitmap, fit, position) {
  const { sx, sy, sw, sh } = sourceRectangle(bitmap.width, bitmap.height, fit, position);
  context.globalCompositeOperation = 'source-over';
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, sx, sy, sw, sh, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
  return rgbFromRgba(context.getImageData(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT).data);
}

export function rgbFromRgba(rgba) {
  const rgb = new Uint8Array(PICTURE_BYTES);
  for (let i = 0, o = 0; o < PICTURE_BYTES; i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  return rgb;
}

// Paints PICTURE_BYTES RGB bytes onto a 224 x 283 canvas, fully opaque, so
// that the canvas holds exactly these values.
export function paintRgb(target, rgb) {
  const image = new ImageData(PICTURE_WIDTH, PICTURE_HEIGHT);
  for (let i = 0, o = 0; o < PICTURE_BYTES; i += 4, o += 3) {
    image.data[i] = rgb[o];
    image.data[i + 1] = rgb[o + 1];
    image.data[i + 2] = rgb[o + 2];
    image.data[i + 3] = 255;
  }
  target.getContext('2d').putImageData(image, 0, 0);
}
