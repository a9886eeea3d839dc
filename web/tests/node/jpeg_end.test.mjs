// The walk that tells a whole JPEG from one cut short, on JPEGs made by an
// encoder of its own (jpeg-js), cut at every length, with trailers after
// the end and with end markers inside a metadata segment.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { jpegEndsWhole, looksLikeJpeg } from '../../site/pictures/jpeg_end.js';
import { bandsJpeg } from '../support/pictures.mjs';

const WHOLE = Buffer.from(bandsJpeg(40, 24, 'x', [[250, 0, 0, 255], [0, 0, 255, 255], [255, 255, 255, 255]]));

// An APP1 segment right after the start of the image whose contents hold an
// end-of-image marker, as an EXIF thumbnail's own JPEG does.
function withThumbnail(jpeg) {
  const contents = Buffer.from([0x45, 0x78, 0x69, 0x66, 0, 0, 0xff, 0xd8, 0xff, 0xd9, 0xff, 0xd9]);
  const segment = Buffer.concat([Buffer.from([0xff, 0xe1, 0, contents.length + 2]), contents]);
  return Buffer.concat([jpeg.subarray(0, 2), segment, jpeg.subarray(2)]);
}

test('a whole JPEG ends whole, and is one', () => {
  assert.ok(looksLikeJpeg(WHOLE));
  assert.equal(jpegEndsWhole(WHOLE), true);
});

test('a JPEG cut at any length short of its end marker does not', () => {
  for (let length = 0; length < WHOLE.length; ++length) {
    assert.equal(jpegEndsWhole(WHOLE.subarray(0, length)), false, `cut to ${length} of ${WHOLE.length} bytes`);
  }
});

test('what follows the end marker is not read', () => {
  const trailer = Buffer.concat([WHOLE, Buffer.from('a trailer, such as a motion photo, with \xff\xd8 bytes', 'latin1')]);
  assert.equal(jpegEndsWhole(trailer), true);
  assert.equal(jpegEndsWhole(Buffer.concat([WHOLE, Buffer.alloc(4096)])), true, 'zero padding');
});

test('an end marker inside a segment is skipped with it', () => {
  const thumbnailed = withThumbnail(WHOLE);
  assert.equal(jpegEndsWhole(thumbnailed), true);
  // Cut after the thumbnail: its end markers do not make it whole.
  for (const length of [30, Math.floor(thumbnailed.length / 2), thumbnailed.length - 1]) {
    assert.equal(jpegEndsWhole(thumbnailed.subarray(0, length)), false, `cut to ${length}`);
  }
});

test('fill bytes before a marker, and restart markers in the coded data', () => {
  // 0xFF fill before the end marker, and a restart marker and a stuffed
  // 0xFF 0x00 placed in the coded data just before it.
  const body = WHOLE.subarray(0, WHOLE.length - 2);
  const filled = Buffer.concat([body, Buffer.from([0xff, 0xd0, 0x12, 0xff, 0x00, 0xff, 0xff, 0xff, 0xd9])]);
  assert.equal(jpegEndsWhole(filled), true);
  assert.equal(jpegEndsWhole(filled.subarray(0, filled.length - 1)), false);
});
