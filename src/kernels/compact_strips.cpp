/*
 * Allocates compact strips and fills them from a linear picture, regrouping its interleaved
 * scanlines by screen column.
 */
#include "kernels/compact_strips.h"

#include <new>

std::unique_ptr<CompactStrips> compact_strips_new() noexcept {
  // Null when memory runs out; the values start uninitialised, so compact_strips_fill must run
  // before any read.
  return std::unique_ptr<CompactStrips>(new (std::nothrow) CompactStrips);
}

void compact_strips_fill(CompactStrips& strips, const LinearImage& picture) noexcept {
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int k = 0; k < CELL_SIZE; ++k)
        for (int ch = 0; ch < CHANNELS; ++ch)
          strips.rows[c][y][row_index(ch, k)] =
              static_cast<std::uint16_t>(picture[y][CHANNELS * (CELL_SIZE * c + k) + ch]);
}
