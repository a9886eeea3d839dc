/*
 * Allocates a screen and handles single pixels: one function decodes a screen pixel to a colour
 * number from its cell's colour byte and its bitmap byte, the other writes a colour number's RGB
 * value into a preview.
 */
#include "screen/screen_image.h"

#include <new>

#include "colour/palette.h"

ScreenImagePtr screen_image_new() noexcept { return ScreenImagePtr(new (std::nothrow) ScreenImage); }

int decode_screen_pixel(const ScreenImage& screen, int x, int y, const GlobalColours& colours) noexcept {
  const auto [bck, brd, aux] = colours;
  const int c = x / CELL_SIZE;
  const int r = y / CELL_SIZE;
  const int m = screen.bytes[colour_offset(c, r)];
  const int b = screen.bytes[bitmap_offset(c, y)];
  const int character = m & CHARACTER_COLOUR_MASK;
  if ((m & MULTICOLOUR_BIT) == 0) return ((b >> (7 - x % CELL_SIZE)) & 1) ? character : bck;
  const int p = (x % CELL_SIZE) / 2;
  // A double-wide pixel takes two bits, leftmost pair highest: x % 8 = 5 gives p = 2 and a shift
  // of 2, so bits 3 and 2.
  const int code = (b >> (6 - 2 * p)) & 3;
  const int by_code[4] = {bck, brd, character, aux};
  return by_code[code];
}

void set_preview_pixel(Image& preview, int x, int y, int colour) noexcept {
  unsigned char* pixel = preview.rows[y] + CHANNELS * x;
  pixel[0] = palette_rgb[colour][0];
  pixel[1] = palette_rgb[colour][1];
  pixel[2] = palette_rgb[colour][2];
}
