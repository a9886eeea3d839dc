#pragma once
// The screen as a picture: every pixel in its display colour, framed by the
// border colour. Scaling is left to the writers, row by row, so that the
// largest output never has to be held whole.

#include <cstdint>
#include <vector>

#include "core/global_colours.h"
#include "screen/screen_image.h"

struct ScreenRaster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width x height pixels, R, G, B, row by row
};

// The 224 x 288 screen with border pixels of brd on every side.
ScreenRaster render_screen(const ScreenImage& screen, const GlobalColours& colours, int border);

constexpr int scaled_size(int size, int scale) noexcept { return size * scale; }

// Row output_row of the raster scaled by scale in both directions, into out
// (scaled_size(width, scale) pixels).
void scaled_row(const ScreenRaster& raster, int scale, int output_row, std::uint8_t* out) noexcept;
