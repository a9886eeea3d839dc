// Which part of a picture fills the converter's 224 x 283 under each fit.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FIT_CROP, FIT_STRETCH, cropAxis, cropTravel, sourceRectangle } from '../site/fit.js';

// [what, width, height, fit, position, rectangle, axis]
const CASES = [
  ['wide, centred', 896, 566, FIT_CROP, 0.5, { sx: 224, sy: 0, sw: 448, sh: 566 }, 'x'],
  ['wide, at the left', 896, 566, FIT_CROP, 0, { sx: 0, sy: 0, sw: 448, sh: 566 }, 'x'],
  ['wide, at the right', 896, 566, FIT_CROP, 1, { sx: 448, sy: 0, sw: 448, sh: 566 }, 'x'],
  ['wide, past the right', 896, 566, FIT_CROP, 1.5, { sx: 448, sy: 0, sw: 448, sh: 566 }, 'x'],
  ['tall, centred', 224, 1132, FIT_CROP, 0.5, { sx: 0, sy: 424.5, sw: 224, sh: 283 }, 'y'],
  ['tall, at the top', 224, 1132, FIT_CROP, 0, { sx: 0, sy: 0, sw: 224, sh: 283 }, 'y'],
  ['smaller and wide, scaled up', 112, 100, FIT_CROP, 0.5, { sx: (112 - 224 / 2.83) / 2, sy: 0, sw: 224 / 2.83, sh: 100 }, 'x'],
  ['the same proportions: nothing cut off', 448, 566, FIT_CROP, 0, { sx: 0, sy: 0, sw: 448, sh: 566 }, null],
  ['stretched: the whole picture', 896, 566, FIT_STRETCH, 0.2, { sx: 0, sy: 0, sw: 896, sh: 566 }, 'x'],
];

function assertClose(actual, expected, what) {
  for (const key of Object.keys(expected)) {
    assert.ok(Math.abs(actual[key] - expected[key]) < 1e-9, `${what}: ${key} is ${actual[key]}, not ${expected[key]}`);
  }
}

for (const [what, width, height, fit, position, rectangle, axis] of CASES) {
  test(`${what}: ${width} × ${height}`, () => {
    assertClose(sourceRectangle(width, height, fit, position), rectangle, what);
    assert.equal(cropAxis(width, height), axis);
  });
}

test('the crop travels as far as the picture sticks out', () => {
  assertClose(cropTravel(896, 566), { x: 448, y: 0 }, 'wide');
  assertClose(cropTravel(224, 1132), { x: 0, y: 849 }, 'tall');
});
