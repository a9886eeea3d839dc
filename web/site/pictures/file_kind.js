// What a file that the page cannot use is, told from its first bytes, so that
// its message says what it is and what would work in place of a bare "could
// not be read".

const TEXT_PEEK_BYTES = 4096;
const TAB = 0x09;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;
const FIRST_PRINTABLE = 0x20;
const DELETE = 0x7f;

// ISO base media files (HEIF, AVIF, MP4) name their kind in the 'ftyp' box
// that opens them: the box's size (4 bytes), 'ftyp', then the major brand.
const FTYP_OFFSET = 4;
const BRAND_OFFSET = 8;
const HEIF_BRANDS = new Set(['heic', 'heix', 'hevc', 'hevx', 'heim', 'heis', 'hevm', 'hevs', 'mif1', 'msf1']);

const NETPBM_KINDS = {
  1: 'a P1 netpbm file (a plain-text bitmap)',
  2: 'a P2 netpbm file (a plain-text greyscale picture)',
  3: 'a P3 netpbm file (a plain-text colour picture)',
  4: 'a P4 netpbm file (a bitmap)',
  5: 'a P5 netpbm file (a greyscale picture)',
  7: 'a P7 netpbm (PAM) file',
};

function ascii(bytes, start, length) {
  return String.fromCharCode(...bytes.subarray(start, start + length));
}

function isScanSpace(byte) {
  return byte === 0x20 || (byte >= TAB && byte <= CARRIAGE_RETURN);
}

// Text in UTF-8 (or ASCII), with no control characters but tabs and line
// ends: no picture format looks like that.
function looksLikeText(bytes) {
  const head = bytes.subarray(0, TEXT_PEEK_BYTES);
  if (head.length === 0) return false;
  for (const byte of head) {
    if (byte < FIRST_PRINTABLE && byte !== TAB && byte !== LINE_FEED && byte !== CARRIAGE_RETURN) return false;
    if (byte === DELETE) return false;
  }
  try {
    // A peek may end inside a character: only a fault before its last few
    // bytes counts.
    new TextDecoder('utf-8', { fatal: true }).decode(head.subarray(0, Math.max(0, head.length - 3)));
  } catch {
    return false;
  }
  return true;
}

function looksLikeSvg(bytes) {
  const text = ascii(bytes, 0, Math.min(bytes.length, TEXT_PEEK_BYTES)).replace(/^\uFEFF|^\xEF\xBB\xBF/, '');
  return /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*|<!DOCTYPE[^>]*>\s*)*<svg[\s>]/i.test(text);
}

// Why a file of this kind cannot be taken, in words, or null for a kind
// the browser may decode (or one not known here). bytes: its first bytes,
// size: its length.
export function unusableKind(bytes, size) {
  if (size === 0) return 'it is empty (0 bytes)';
  if (looksLikeSvg(bytes)) {
    return 'it is an SVG drawing, which the page does not draw: export it as PNG, at 224 × 283 or larger';
  }
  if (bytes.length >= 3 && bytes[0] === 0x50 && NETPBM_KINDS[ascii(bytes, 1, 1)] && isScanSpace(bytes[2])) {
    return (
      `it is ${NETPBM_KINDS[ascii(bytes, 1, 1)]}; of the netpbm formats the page reads P6 alone: ` +
      'save it as P6 (pnmtopnm) or as PNG'
    );
  }
  return null;
}

// Why the browser could not decode a file, in words: what it is, where that
// can be told, and what would work.
export function undecodableKind(bytes) {
  if (bytes.length >= BRAND_OFFSET + 4 && ascii(bytes, FTYP_OFFSET, 4) === 'ftyp') {
    const brand = ascii(bytes, BRAND_OFFSET, 4);
    if (HEIF_BRANDS.has(brand)) {
      return (
        'it is a HEIC (HEIF) photo, which this browser cannot decode: export it as JPEG ' +
        '(on an iPhone, Settings, Camera, Formats, Most Compatible takes JPEG photos)'
      );
    }
  }
  const tiff = ascii(bytes, 0, 4);
  if (tiff === 'II*\0' || tiff === 'MM\0*') return 'it is a TIFF picture, which browsers cannot decode: save it as PNG';
  if (looksLikeText(bytes)) return 'it is a text file, not a picture';
  return 'the browser cannot decode it as a picture (PNG, JPEG, GIF, WebP, BMP or a P6 .ppm)';
}
