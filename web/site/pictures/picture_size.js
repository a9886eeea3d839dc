// The size a picture file announces in its header, read before the browser
// decodes it, so that a huge picture is refused before it takes the memory.
// Null for a format not known here or a header cut short; the size of the
// decoded picture is checked again then.

function u16be(b, i) {
  return (b[i] << 8) | b[i + 1];
}
function u16le(b, i) {
  return b[i] | (b[i + 1] << 8);
}
function u24le(b, i) {
  return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
}
function u32be(b, i) {
  return ((b[i] << 24) >>> 0) + ((b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
}
function i32le(b, i) {
  return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);
}
function startsWith(b, text, at = 0) {
  if (b.length < at + text.length) return false;
  for (let k = 0; k < text.length; ++k) if (b[at + k] !== text.charCodeAt(k)) return false;
  return true;
}

function pngSize(b) {
  // The signature, then IHDR first: length, "IHDR", width, height.
  if (!startsWith(b, '\x89PNG\r\n\x1a\n') || !startsWith(b, 'IHDR', 12) || b.length < 24) return null;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

function gifSize(b) {
  if (!(startsWith(b, 'GIF87a') || startsWith(b, 'GIF89a')) || b.length < 10) return null;
  return { width: u16le(b, 6), height: u16le(b, 8) };
}

function bmpSize(b) {
  // BITMAPINFOHEADER and its successors; a negative height means top-down rows.
  if (!startsWith(b, 'BM') || b.length < 26 || i32le(b, 14) < 40) return null;
  return { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
}

function webpSize(b) {
  if (!startsWith(b, 'RIFF') || !startsWith(b, 'WEBP', 8) || b.length < 30) return null;
  if (startsWith(b, 'VP8 ', 12)) return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  if (startsWith(b, 'VP8L', 12)) {
    const bits = (b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24)) >>> 0;
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (startsWith(b, 'VP8X', 12)) return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  return null;
}

// The markers that start a frame and carry its size; 0xC4, 0xC8 and 0xCC
// share the range but are tables.
function isStartOfFrame(marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

function jpegSize(b) {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let i = 2;
  while (i + 4 <= b.length) {
    if (b[i] !== 0xff) return null;
    const marker = b[i + 1];
    if (marker === 0xff) {
      ++i; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2; // markers that stand alone, without a length
      continue;
    }
    const length = u16be(b, i + 2);
    if (isStartOfFrame(marker)) {
      if (i + 9 > b.length) return null;
      return { width: u16be(b, i + 7), height: u16be(b, i + 5) };
    }
    if (marker === 0xd9 || marker === 0xda) return null; // end of picture, or scan data before any frame
    i += 2 + length;
  }
  return null;
}

export function announcedSize(bytes) {
  return pngSize(bytes) ?? jpegSize(bytes) ?? gifSize(bytes) ?? webpSize(bytes) ?? bmpSize(bytes);
}
