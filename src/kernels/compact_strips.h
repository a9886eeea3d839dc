#pragma once
// The strip picture in a quarter of the room, for searches that hold many
// pictures at once (a sequence of frames): the same layout, each value as a
// 16-bit integer. The linear values are integers from 0 to 65535, so every
// one is kept exactly, and a cell's rows widened back to doubles are the
// strip picture's own.

#include <cstdint>
#include <memory>

#include "colour/linear_image.h"
#include "kernels/strip_picture.h"

struct CompactStrips {
  std::uint16_t rows[SCREEN_COLUMNS][SCREEN_HEIGHT][ROW_VALUES];
};

std::unique_ptr<CompactStrips> compact_strips_new() noexcept;
void compact_strips_fill(CompactStrips& strips, const LinearImage& picture) noexcept;
