#pragma once
// The working picture rearranged for the fast search: per column strip and
// pixel row, each channel's eight values split into the even pixels (the left
// halves of the double-wide pixels) and the odd ones, as doubles. The values
// are integers up to 65535, so doubles hold them, and every score built from
// them, exactly.

#include <cstdint>
#include <memory>

#include "colour/linear_image.h"
#include "geometry/screen_geometry.h"

constexpr int LANES = 4;                              // pixels of one parity in a cell row
constexpr int PARITIES = 2;                           // even and odd pixels
constexpr int ROW_VALUES = CHANNELS * PARITIES * LANES;  // 24

// Index of channel ch of pixel k (0-7) within a cell row.
constexpr int row_index(int ch, int k) noexcept { return ch * PARITIES * LANES + (k % 2) * LANES + k / 2; }

struct alignas(32) CellRowValues {
  double v[ROW_VALUES];
};

struct StripPicture {
  CellRowValues rows[SCREEN_COLUMNS][SCREEN_HEIGHT];
};

// The error carry of one strip in the same layout.
using CarryState = CellRowValues;

std::unique_ptr<StripPicture> strip_picture_new() noexcept;
void strip_picture_fill(StripPicture& strips, const LinearImage& picture) noexcept;
