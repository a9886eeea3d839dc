// Byte-for-byte comparison that names the first difference, so that a
// failure tells where the page and the program part ways.

import assert from 'node:assert/strict';

export function assertSameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  const differs = actual.findIndex((byte, i) => byte !== expected[i]);
  assert.equal(differs, -1, `${what}: the first difference is at byte ${differs}`);
}
