// How a picture of another size is fitted to the converter's 224 x 283:
// "crop" scales it to cover the whole picture and cuts off what sticks out,
// at a position from 0 (left or top) to 1 (right or bottom); "stretch" scales
// each direction on its own.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from './geometry.js';

export const FIT_CROP = 'crop';
export const FIT_STRETCH = 'stretch';
export const CENTRED = 0.5;

// The direction in which a cropped picture sticks out: 'x', 'y', or null
// when it has the converter's proportions and nothing is cut off.
export function cropAxis(width, height) {
  const across = width * PICTURE_HEIGHT;
  const down = height * PICTURE_WIDTH;
  if (across > down) return 'x';
  if (down > across) return 'y';
  return null;
}

// The part of the source picture, in its own pixels, that fills the whole
// 224 x 283 picture.
export function sourceRectangle(width, height, fit, position = CENTRED) {
  if (fit === FIT_STRETCH) return { sx: 0, sy: 0, sw: width, sh: height };
  const scale = Math.max(PICTURE_WIDTH / width, PICTURE_HEIGHT / height);
  const sw = Math.min(width, PICTURE_WIDTH / scale);
  const sh = Math.min(height, PICTURE_HEIGHT / scale);
  const at = Math.min(1, Math.max(0, position));
  return { sx: (width - sw) * at, sy: (height - sh) * at, sw, sh };
}

// The part of the source, in source pixels, that sticks out along the crop
// axis: how far the crop can move.
export function cropTravel(width, height) {
  const { sw, sh } = sourceRectangle(width, height, FIT_CROP);
  return { x: width - sw, y: height - sh };
}
