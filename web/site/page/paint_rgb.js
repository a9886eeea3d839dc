// A 224 x 283 picture shown as it is: the converter's input, and its
// preview.

import { PICTURE_BYTES, PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';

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
