// Whether a GIF holds more than one picture (an animation), told by walking
// its blocks: the browser decodes only the first, and the page says so.

const EXTENSION = 0x21;
const IMAGE = 0x2c;
const HEADER_BYTES = 13; // "GIF89a" and the logical screen descriptor
const IMAGE_DESCRIPTOR_BYTES = 10;
const COLOUR_TABLE_FLAG = 0x80;
const TABLE_SIZE_BITS = 0x07;

export function looksLikeGif(bytes) {
  return bytes.length >= 6 && String.fromCharCode(...bytes.subarray(0, 3)) === 'GIF';
}

// The colour table that follows a descriptor whose packed field is flags.
const tableBytes = (flags) => (flags & COLOUR_TABLE_FLAG ? 3 * (2 << (flags & TABLE_SIZE_BITS)) : 0);

// Skips a run of data sub-blocks from pos; where the run ends.
function skipSubBlocks(bytes, pos) {
  while (pos < bytes.length && bytes[pos] !== 0) pos += bytes[pos] + 1;
  return pos + 1;
}

export function gifFrameCount(bytes, most = 2) {
  if (bytes.length < HEADER_BYTES) return 0;
  let pos = HEADER_BYTES + tableBytes(bytes[10]);
  let frames = 0;
  while (pos < bytes.length && frames < most) {
    const block = bytes[pos];
    if (block === EXTENSION) {
      pos = skipSubBlocks(bytes, pos + 2);
    } else if (block === IMAGE) {
      if (pos + IMAGE_DESCRIPTOR_BYTES > bytes.length) break;
      ++frames;
      pos += IMAGE_DESCRIPTOR_BYTES + tableBytes(bytes[pos + 9]);
      pos = skipSubBlocks(bytes, pos + 1); // past the LZW code size and the data
    } else {
      break; // the trailer (0x3b), or something no GIF holds
    }
  }
  return frames;
}
