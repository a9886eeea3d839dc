/*
 * Allocates the strip layout and copies a picture into it, regrouping each cell row's interleaved
 * channels by channel and pixel parity.
 */
#include "kernels/strip_picture.h"

#include <new>

std::unique_ptr<StripPicture> strip_picture_new() noexcept {
  // Null when memory runs out; otherwise the values are uninitialized until strip_picture_fill.
  return std::unique_ptr<StripPicture>(new (std::nothrow) StripPicture);
}

void strip_picture_fill(StripPicture& strips, const LinearImage& picture) noexcept {
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int k = 0; k < CELL_SIZE; ++k)
        for (int ch = 0; ch < CHANNELS; ++ch)
          strips.rows[c][y].v[row_index(ch, k)] = picture[y][CHANNELS * (CELL_SIZE * c + k) + ch];
}
