// A quarter turn to the right, on a picture worked by hand, and four turns
// giving back the very bytes.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { turnedRight } from '../../site/pictures/quarter_turn.js';

// Pixel n is [n, 10 + n, 20 + n, 255 - n].
function numbered(count) {
  const rgba = new Uint8ClampedArray(count * 4);
  for (let n = 0; n < count; ++n) rgba.set([n, 10 + n, 20 + n, 255 - n], 4 * n);
  return rgba;
}

const first = (rgba) => [...rgba].filter((_, i) => i % 4 === 0);

test('3 × 2 turned right', () => {
  // 0 1 2        3 0
  // 3 4 5   ->   4 1
  //              5 2
  const turned = turnedRight(numbered(6), 3, 2);
  assert.deepEqual([turned.width, turned.height], [2, 3]);
  assert.deepEqual(first(turned.rgba), [3, 0, 4, 1, 5, 2]);
  assert.deepEqual([...turned.rgba.subarray(0, 4)], [3, 13, 23, 252], 'every channel moves with its pixel');
});

test('four turns are none, on an odd size', () => {
  const width = 7;
  const height = 5;
  const rgba = numbered(width * height);
  let picture = { rgba, width, height };
  for (let turn = 0; turn < 4; ++turn) picture = turnedRight(picture.rgba, picture.width, picture.height);
  assert.deepEqual([picture.width, picture.height], [width, height]);
  assert.deepEqual([...picture.rgba], [...rgba]);
});

test('a view into a larger buffer is read from where it starts', () => {
  const buffer = new Uint8ClampedArray(8 + 6 * 4);
  buffer.set(numbered(6), 8);
  const turned = turnedRight(buffer.subarray(8), 3, 2);
  assert.deepEqual(first(turned.rgba), [3, 0, 4, 1, 5, 2]);
});
