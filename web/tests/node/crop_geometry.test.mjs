// Where the frame lies on a picture of another size, in the picture's own
// pixels, under each fit, and how a person hears it.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  FIT_CROP,
  FIT_INSIDE,
  FIT_STRETCH,
  baseFrame,
  centredCrop,
  clampCrop,
  cropRegion,
  cropValueText,
  fitRegion,
  cropAtTravel,
  maxZoom,
  cropFromEdges,
  cropFromRelative,
  relativeCrop,
  relativeCropTurnedRight,
  travelAxis,
  zoomAbout,
} from '../../site/page/crop_geometry.js';

function assertClose(actual, expected, what) {
  for (const key of Object.keys(expected))
    assert.ok(Math.abs(actual[key] - expected[key]) < 1e-9, `${what}: ${key} is ${actual[key]}, not ${expected[key]}`);
}

// [what, width, height, crop, region]
const REGIONS = [
  ['wide, centred', 896, 566, { x: 448, y: 283, zoom: 1 }, { left: 224, top: 0, right: 672, bottom: 566 }],
  ['wide, past the left', 896, 566, { x: -50, y: 283, zoom: 1 }, { left: 0, top: 0, right: 448, bottom: 566 }],
  ['wide, past the right', 896, 566, { x: 2000, y: 0, zoom: 1 }, { left: 448, top: 0, right: 896, bottom: 566 }],
  ['tall, centred', 224, 1132, { x: 112, y: 566, zoom: 1 }, { left: 0, top: 424.5, right: 224, bottom: 707.5 }],
  ['zoomed twice into the middle', 896, 566, { x: 448, y: 283, zoom: 2 }, { left: 336, top: 141.5, right: 560, bottom: 424.5 }],
  ['zoomed past the pixels: held at 224 wide', 896, 566, { x: 448, y: 283, zoom: 9 }, { left: 336, top: 141.5, right: 560, bottom: 424.5 }],
  ['smaller than the converter: no zoom', 112, 100, { x: 56, y: 50, zoom: 3 }, { left: 56 - 39.57597173144876, top: 0, right: 56 + 39.57597173144876, bottom: 100 }],
  ['the same proportions', 448, 566, { x: 0, y: 0, zoom: 1 }, { left: 0, top: 0, right: 448, bottom: 566 }],
];

for (const [what, width, height, crop, region] of REGIONS) {
  test(`the crop's region: ${what}`, () => {
    assertClose(cropRegion(width, height, crop), region, what);
  });
}

test('the zoom reaches a frame of 224 × 283 of the picture’s pixels, and no further', () => {
  assert.equal(maxZoom(896, 566), 2);
  assert.equal(maxZoom(100, 100), 1);
  assertClose(baseFrame(1000, 1000), { width: (1000 * 224) / 283, height: 1000 }, 'square');
  assert.equal(clampCrop(896, 566, { x: 448, y: 283, zoom: 0.2 }).zoom, 1);
});

test('fit inside and stretch take the whole picture', () => {
  const crop = { x: 10, y: 10, zoom: 2 };
  for (const fit of [FIT_INSIDE, FIT_STRETCH]) assertClose(fitRegion(640, 480, fit, crop), { left: 0, top: 0, right: 640, bottom: 480 }, fit);
  assertClose(fitRegion(640, 480, FIT_CROP, centredCrop(640, 480)), cropRegion(640, 480, centredCrop(640, 480)), 'crop');
});

test('the frame in words', () => {
  assert.equal(cropValueText(896, 566, { x: 448, y: 283, zoom: 1 }), 'crop 50 % from the left, zoom 1.0×');
  assert.equal(cropValueText(896, 566, { x: 0, y: 283, zoom: 1.5 }), 'crop 0 % from the left, 50 % from the top, zoom 1.5×');
  assert.equal(cropValueText(448, 566, { x: 224, y: 283, zoom: 1 }), 'crop of the whole picture, zoom 1.0×');
});

test('zooming about a point keeps that point where it is', () => {
  // 896 x 566 at zoom 1 centred: the frame is 448 wide. Zoomed twice about
  // (560, 283), the frame's right quarter: the frame is 224 wide, and the
  // point stays a quarter of the frame right of its centre: x 504.
  assertClose(zoomAbout(896, 566, { x: 448, y: 283, zoom: 1 }, 2, { x: 560, y: 283 }), { x: 504, y: 283, zoom: 2 }, 'in');
  // Zoomed about the frame's own centre: only the zoom changes.
  assertClose(zoomAbout(896, 566, { x: 448, y: 283, zoom: 1 }, 1.5, { x: 448, y: 283 }), { x: 448, y: 283, zoom: 1.5 }, 'centre');
  // Held at the largest zoom (2): asked for 4, the point moves as for 2.
  assertClose(zoomAbout(896, 566, { x: 448, y: 283, zoom: 1 }, 4, { x: 560, y: 283 }), { x: 504, y: 283, zoom: 2 }, 'held');
  // Out about the corner, asked past zoom 1: held at 1, so by half, and the
  // centre goes twice as far from the corner, x 600; y, 566, is clamped so
  // that the frame, the picture's full height, stays on it.
  assertClose(zoomAbout(896, 566, { x: 300, y: 283, zoom: 2 }, 0.25, { x: 0, y: 0 }), { x: 600, y: 283, zoom: 1 }, 'out');
});

test('the frame put along its travel, as Home, End and the page keys do', () => {
  assert.equal(travelAxis(896, 566, centredCrop(896, 566)), 'x');
  assert.equal(travelAxis(224, 1132, centredCrop(224, 1132)), 'y');
  assert.equal(travelAxis(448, 566, centredCrop(448, 566)), null);
  assertClose(cropAtTravel(896, 566, centredCrop(896, 566), 'x', 0), { x: 224, y: 283, zoom: 1 }, 'Home');
  assertClose(cropAtTravel(896, 566, centredCrop(896, 566), 'x', 1), { x: 672, y: 283, zoom: 1 }, 'End');
  assertClose(cropAtTravel(896, 566, centredCrop(896, 566), 'x', 0.6), { x: 224 + 0.6 * 448, y: 283, zoom: 1 }, 'a page on');
  assertClose(cropAtTravel(224, 1132, centredCrop(224, 1132), 'y', 1.7), { x: 112, y: 1132 - 141.5, zoom: 1 }, 'past the end');
});

test('a crop turned with its picture stays on the same point of it, and four turns give it back', () => {
  // On a 400 x 300 picture turned right (300 x 400), the point (x, y) lies at
  // (300 - y, x): the crop centred on (100, 75) is centred on (225, 100).
  const crop = { x: 100, y: 75, zoom: 1.5 };
  const turned = cropFromRelative(300, 400, relativeCropTurnedRight(relativeCrop(400, 300, crop)));
  assertClose(turned, { x: 225, y: 100, zoom: 1.5 }, 'turned once');
  let relative = relativeCrop(400, 300, crop);
  for (let k = 0; k < 4; ++k) relative = relativeCropTurnedRight(relative);
  assertClose(cropFromRelative(400, 300, relative), crop, 'turned four times');
  // A frame of another size takes the crop in proportion: the same point.
  assertClose(cropFromRelative(800, 600, relativeCrop(400, 300, crop)), { x: 200, y: 150, zoom: 1.5 }, 'twice the size');
});

// [what, width, height, crop, edges typed, region]; worked out by hand: on
// 896 x 566 the frame is at most 448 x 566 and at least 224 x 283.
const CENTRED_WIDE = { x: 448, y: 283, zoom: 1 };
const EDGES = [
  ['the left edge alone', 896, 566, CENTRED_WIDE, { left: 100 }, { left: 100, top: 0, right: 548, bottom: 566 }],
  ['a width keeps the top-left corner and sets the height', 896, 566, CENTRED_WIDE, { width: 300 }, { left: 224, top: 0, right: 524, bottom: (300 * 283) / 224 }],
  ['a height sets the width', 896, 566, CENTRED_WIDE, { height: 283 }, { left: 224, top: 0, right: 448, bottom: 283 }],
  ['both: the width wins', 896, 566, CENTRED_WIDE, { width: 224, height: 500 }, { left: 224, top: 0, right: 448, bottom: 283 }],
  ['narrower than 224 of its pixels: held there', 896, 566, CENTRED_WIDE, { width: 100 }, { left: 224, top: 0, right: 448, bottom: 283 }],
  ['wider than the picture allows: held there', 896, 566, CENTRED_WIDE, { width: 1000 }, { left: 224, top: 0, right: 672, bottom: 566 }],
  ['past the right edge: brought back', 896, 566, CENTRED_WIDE, { left: 800, width: 224 }, { left: 672, top: 0, right: 896, bottom: 283 }],
  ['above the top: brought back', 896, 566, { x: 448, y: 283, zoom: 2 }, { top: -5 }, { left: 336, top: 0, right: 560, bottom: 283 }],
  ['every edge at once', 896, 566, CENTRED_WIDE, { left: 10, top: 20, width: 280 }, { left: 10, top: 20, right: 290, bottom: 20 + (280 * 283) / 224 }],
  ['a tall picture of the width already: no zoom', 224, 1132, { x: 112, y: 566, zoom: 1 }, { top: 10, width: 100 }, { left: 0, top: 10, right: 224, bottom: 293 }],
];

for (const [what, width, height, crop, edges, region] of EDGES) {
  test(`the crop from typed edges: ${what}`, () => {
    assertClose(cropRegion(width, height, cropFromEdges(width, height, crop, edges)), region, what);
  });
}
