/*
 * Draws a screen with its border as RGB pixels at single size, then enlarges it one output row at
 * a time, so a caller needs room for only one scaled row.
 */
#include "screen/screen_raster.h"

#include <cstddef>

#include "colour/palette.h"

namespace {

void put_colour(std::uint8_t* pixel, int colour) noexcept {
  for (int k = 0; k < CHANNELS; ++k) pixel[k] = palette_rgb[colour][k];
}

}  // namespace

ScreenRaster render_screen(const ScreenImage& screen, const GlobalColours& colours, int border) {
  const auto [bck, brd, aux] = colours;
  ScreenRaster raster;
  raster.width = SCREEN_WIDTH + 2 * border;
  raster.height = SCREEN_HEIGHT + 2 * border;
  // The cast comes first so that the whole product is computed in size_t and not in int.
  raster.rgb.resize(static_cast<std::size_t>(raster.width) * raster.height * CHANNELS);
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) {
      std::uint8_t* pixel = &raster.rgb[(static_cast<std::size_t>(y) * raster.width + x) * CHANNELS];
      const int sx = x - border;
      const int sy = y - border;
      // Border positions must not reach decode_screen_pixel, which indexes the screen without a
      // range check.
      const bool on_screen = sx >= 0 && sx < SCREEN_WIDTH && sy >= 0 && sy < SCREEN_HEIGHT;
      put_colour(pixel, on_screen ? decode_screen_pixel(screen, sx, sy, {bck, brd, aux}) : brd);
    }
  return raster;
}

void scaled_row(const ScreenRaster& raster, int scale, int output_row, std::uint8_t* out) noexcept {
  // Integer division repeats each source row scale times: at scale 3, output rows 0 to 2 all read
  // row 0. scale must be at least 1.
  const std::uint8_t* source = &raster.rgb[static_cast<std::size_t>(output_row / scale) * raster.width * CHANNELS];
  for (int x = 0; x < raster.width; ++x, source += CHANNELS)
    for (int repeat = 0; repeat < scale; ++repeat)
      for (int k = 0; k < CHANNELS; ++k) *out++ = source[k];
}
