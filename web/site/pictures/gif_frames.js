// The pictures of a GIF: how many it holds, told by walking its blocks, and
// each frame of an animation as it is shown, decoded here, since the
// browsers' decoders give a page the first alone.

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

const TRAILER = 0x3b;
const CONTROL_LABEL = 0xf9;
const INTERLACE_FLAG = 0x40;
const TRANSPARENT_FLAG = 0x01;
const DISPOSE_BACKGROUND = 2;
const DISPOSE_PREVIOUS = 3;
const MOST_CODE_BITS = 12;
// A delay of under 2 hundredths is played as 10 by the browsers, since so
// many GIFs were made for them with 0.
const SHORTEST_DELAY = 2;
const BROWSERS_DELAY = 10;

// The data sub-blocks from pos joined: { data, next }.
function subBlocks(bytes, pos) {
  const parts = [];
  while (pos < bytes.length && bytes[pos] !== 0) {
    parts.push(bytes.subarray(pos + 1, pos + 1 + bytes[pos]));
    pos += bytes[pos] + 1;
  }
  const data = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    data.set(p, at);
    at += p.length;
  }
  return { data, next: pos + 1 };
}

// GIF's LZW: count colour indices from data with the given minimum code
// size; a stream that ends early leaves the rest 0, as browsers show it.
function lzwDecode(data, minimumBits, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minimumBits;
  const end = clear + 1;
  const prefix = new Uint16Array(1 << MOST_CODE_BITS);
  const suffix = new Uint8Array(1 << MOST_CODE_BITS);
  const first = new Uint8Array(1 << MOST_CODE_BITS);
  const length = new Uint16Array(1 << MOST_CODE_BITS);
  for (let c = 0; c < clear; ++c) {
    suffix[c] = c;
    first[c] = c;
    length[c] = 1;
  }
  let bits = minimumBits + 1;
  let next = clear + 2;
  let previous = -1;
  let written = 0;
  let buffer = 0;
  let held = 0;
  let at = 0;
  const emit = (code) => {
    const n = length[code];
    let c = code;
    for (let i = n - 1; i >= 0; --i) {
      if (written + i < count) out[written + i] = suffix[c];
      c = prefix[c];
    }
    written += n;
  };
  while (written < count) {
    while (held < bits && at < data.length) {
      buffer |= data[at++] << held;
      held += 8;
    }
    if (held < bits) break;
    const code = buffer & ((1 << bits) - 1);
    buffer >>>= bits;
    held -= bits;
    if (code === clear) {
      bits = minimumBits + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code === end) break;
    if (previous < 0) {
      if (code >= clear) break;
      emit(code);
      previous = code;
      continue;
    }
    if (code > next || (code === next && next >= 1 << MOST_CODE_BITS)) break;
    const known = code < next;
    if (next < 1 << MOST_CODE_BITS) {
      prefix[next] = previous;
      first[next] = first[previous];
      suffix[next] = known ? first[code] : first[previous];
      length[next] = length[previous] + 1;
      ++next;
      if (next === 1 << bits && bits < MOST_CODE_BITS) ++bits;
    }
    emit(code);
    previous = code;
  }
  return out;
}

// The rows of an interlaced image in the order they are stored.
function interlacedRows(height) {
  const rows = [];
  for (const [start, step] of [
    [0, 8],
    [4, 8],
    [2, 4],
    [1, 2],
  ])
    for (let y = start; y < height; y += step) rows.push(y);
  return rows;
}

// { width, height, frames: [{ rgba, delay }] } (delay in milliseconds), each
// frame the whole canvas as it is shown, composited as GIF89a says: each
// image drawn over what the one before left, its transparent index letting
// that show, then disposed of (left, cleared to transparent, or put back as
// it was before); or { error } in words.
export function gifFrames(bytes) {
  if (!looksLikeGif(bytes) || bytes.length < HEADER_BYTES) return { error: 'it is not a GIF file' };
  const width = bytes[6] | (bytes[7] << 8);
  const height = bytes[8] | (bytes[9] << 8);
  if (width === 0 || height === 0) return { error: 'it has no pixels' };
  let pos = HEADER_BYTES;
  const globalTable = bytes.subarray(pos, pos + tableBytes(bytes[10]));
  pos += globalTable.length;
  const canvas = new Uint8ClampedArray(width * height * 4);
  const frames = [];
  let control = { dispose: 0, transparent: -1, delay: 0 };
  while (pos < bytes.length && bytes[pos] !== TRAILER) {
    const block = bytes[pos];
    if (block === EXTENSION) {
      if (bytes[pos + 1] === CONTROL_LABEL && bytes[pos + 2] >= 4) {
        const packed = bytes[pos + 3];
        control = {
          dispose: (packed >> 2) & 7,
          transparent: packed & TRANSPARENT_FLAG ? bytes[pos + 6] : -1,
          delay: bytes[pos + 4] | (bytes[pos + 5] << 8),
        };
      }
      pos = skipSubBlocks(bytes, pos + 2);
    } else if (block === IMAGE) {
      if (pos + IMAGE_DESCRIPTOR_BYTES > bytes.length) return { error: 'it is cut short' };
      const left = bytes[pos + 1] | (bytes[pos + 2] << 8);
      const top = bytes[pos + 3] | (bytes[pos + 4] << 8);
      const w = bytes[pos + 5] | (bytes[pos + 6] << 8);
      const h = bytes[pos + 7] | (bytes[pos + 8] << 8);
      const flags = bytes[pos + 9];
      pos += IMAGE_DESCRIPTOR_BYTES;
      const table = flags & COLOUR_TABLE_FLAG ? bytes.subarray(pos, pos + tableBytes(flags)) : globalTable;
      pos += tableBytes(flags);
      const minimumBits = bytes[pos];
      if (minimumBits < 2 || minimumBits > 8) return { error: `its frame ${frames.length + 1} is damaged` };
      const { data, next } = subBlocks(bytes, pos + 1);
      pos = next;
      const indices = lzwDecode(data, minimumBits, w * h);
      const before = control.dispose === DISPOSE_PREVIOUS ? canvas.slice() : null;
      const rows = flags & INTERLACE_FLAG ? interlacedRows(h) : null;
      for (let r = 0; r < h; ++r) {
        const y = top + (rows ? rows[r] : r);
        if (y >= height) continue;
        for (let x = 0; x < w && left + x < width; ++x) {
          const index = indices[r * w + x];
          if (index === control.transparent || 3 * index + 2 >= table.length) continue;
          const to = 4 * (y * width + left + x);
          canvas[to] = table[3 * index];
          canvas[to + 1] = table[3 * index + 1];
          canvas[to + 2] = table[3 * index + 2];
          canvas[to + 3] = 255;
        }
      }
      const delay = control.delay < SHORTEST_DELAY ? BROWSERS_DELAY : control.delay;
      frames.push({ rgba: canvas.slice(), delay: delay * 10 });
      if (control.dispose === DISPOSE_BACKGROUND) {
        for (let y = top; y < Math.min(height, top + h); ++y)
          canvas.fill(0, 4 * (y * width + left), 4 * (y * width + Math.min(width, left + w)));
      } else if (before) {
        canvas.set(before);
      }
      control = { dispose: 0, transparent: -1, delay: 0 };
    } else {
      return { error: 'it holds a block no GIF holds' };
    }
  }
  if (frames.length === 0) return { error: 'it holds no picture' };
  return { width, height, frames };
}
