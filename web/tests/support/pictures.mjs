// Pictures the tests draw themselves: converter-sized RGB pictures for the
// exact path, and larger PNG and JPEG files of a known layout for the fits.

import jpeg from 'jpeg-js';
import { PNG } from 'pngjs';

export const WIDTH = 224;
export const HEIGHT = 283;
export const PICTURE_BYTES = WIDTH * HEIGHT * 3;

// A small seeded generator (xorshift32), so that the noise is the same on
// every run.
function xorshift32(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

export function noiseRgb(seed) {
  const next = xorshift32(seed);
  const rgb = new Uint8Array(PICTURE_BYTES);
  for (let i = 0; i < rgb.length; ++i) rgb[i] = next() & 0xff;
  return rgb;
}

// Red across, green down, blue along the diagonal.
export function gradientRgb() {
  const rgb = new Uint8Array(PICTURE_BYTES);
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      const i = (y * WIDTH + x) * 3;
      rgb[i] = Math.round((255 * x) / (WIDTH - 1));
      rgb[i + 1] = Math.round((255 * y) / (HEIGHT - 1));
      rgb[i + 2] = Math.round((255 * (x + y)) / (WIDTH + HEIGHT - 2));
    }
  }
  return rgb;
}

export function p6File(rgb, header = `P6\n${WIDTH} ${HEIGHT}\n255\n`) {
  return Buffer.concat([Buffer.from(header, 'latin1'), Buffer.from(rgb)]);
}

// A picture of equal bands, one colour each ([r, g, b, a]), side by side
// ('x') or one above the other ('y').
function bandsRgba(width, height, axis, colours) {
  const rgba = Buffer.alloc(width * height * 4);
  const extent = axis === 'x' ? width : height;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const band = Math.floor(((axis === 'x' ? x : y) * colours.length) / extent);
      rgba.set(colours[band], (y * width + x) * 4);
    }
  }
  return rgba;
}

export function bandsPng(width, height, axis, colours) {
  const png = new PNG({ width, height, colorType: 6 });
  png.data = bandsRgba(width, height, axis, colours);
  return PNG.sync.write(png);
}

export function bandsJpeg(width, height, axis, colours) {
  const data = bandsRgba(width, height, axis, colours);
  return jpeg.encode({ data, width, height }, 95).data;
}

// The RGBA pixels of a PNG file.
export function decodePng(bytes) {
  const png = PNG.sync.read(bytes);
  return { width: png.width, height: png.height, rgba: png.data };
}

export function rgbFromRgba(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  return rgb;
}
