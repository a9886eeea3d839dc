// A picture turned a quarter to the right (clockwise), pixel for pixel: no
// resampling, so four turns give back the very bytes. Its left column becomes
// its top row.

const RGBA = 4;

// rgba: width * height * 4 bytes, row by row. Returns the turned picture,
// height wide and width high.
export function turnedRight(rgba, width, height) {
  const from = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
  const turned = new Uint8ClampedArray(width * height * RGBA);
  const to = new Uint32Array(turned.buffer);
  // The new pixel (x, y) is the old (y, height - 1 - x).
  for (let y = 0; y < width; ++y) {
    const row = y * height;
    for (let x = 0; x < height; ++x) to[row + x] = from[(height - 1 - x) * width + y];
  }
  return { rgba: turned, width: height, height: width };
}
