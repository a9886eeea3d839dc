// Whether a JPEG holds its end-of-image marker, found by walking its
// segments as a decoder does: a segment's length skips its contents (an
// EXIF thumbnail, with an end marker of its own, is inside one), and in the
// coded data after a start of scan a marker is any 0xFF but a stuffed
// 0xFF 0x00 or a restart marker. What follows the end marker (a trailer a
// camera or phone appends) is not read. A file cut short, which Firefox
// would draw as far as it goes and Chromium refuses, has no end marker.

const MARKER = 0xff;
const START_OF_IMAGE = 0xd8;
const END_OF_IMAGE = 0xd9;
const START_OF_SCAN = 0xda;
const STUFFED_ZERO = 0x00;
const FIRST_RESTART = 0xd0;
const LAST_RESTART = 0xd7;
// TEM and the restart markers stand alone, without a length.
const TEMPORARY = 0x01;

function standsAlone(code) {
  return code === TEMPORARY || (code >= FIRST_RESTART && code <= LAST_RESTART);
}

export function looksLikeJpeg(bytes) {
  return bytes.length >= 3 && bytes[0] === MARKER && bytes[1] === START_OF_IMAGE && bytes[2] === MARKER;
}

export function jpegEndsWhole(bytes) {
  let pos = 2;
  for (;;) {
    // Fill bytes (any number of 0xFF) may come before a marker's code.
    while (pos < bytes.length && bytes[pos] === MARKER && bytes[pos + 1] === MARKER) ++pos;
    if (pos + 1 >= bytes.length || bytes[pos] !== MARKER) return false;
    const code = bytes[pos + 1];
    pos += 2;
    if (code === END_OF_IMAGE) return true;
    if (standsAlone(code)) continue;
    if (pos + 1 >= bytes.length) return false;
    const length = (bytes[pos] << 8) | bytes[pos + 1];
    if (length < 2) return false;
    pos += length;
    if (code !== START_OF_SCAN) continue;
    // The coded data runs to the next marker that is not part of it.
    for (;;) {
      while (pos < bytes.length && bytes[pos] !== MARKER) ++pos;
      if (pos + 1 >= bytes.length) return false;
      const next = bytes[pos + 1];
      if (next === STUFFED_ZERO || (next >= FIRST_RESTART && next <= LAST_RESTART) || next === MARKER) {
        pos += next === MARKER ? 1 : 2;
        continue;
      }
      break;
    }
  }
}
