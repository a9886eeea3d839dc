/*
 * Allocates the working picture and fills it through a table of all 256 sample values, so
 * linearise runs once per value, not per sample.
 */
#include "colour/linear_image.h"

#include <array>

#include "colour/palette.h"

LinearImage linear_image_new() noexcept {
  return LinearImage(alloc_rows_of<std::int32_t>(SCREEN_HEIGHT, LINEAR_ROW_VALUES));
}

void linearise_image(const Image& input, LinearImage& linear) noexcept {
  std::array<std::int32_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = linearise(v);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int k = 0; k < LINEAR_ROW_VALUES; ++k) linear[y][k] = table[input.rows[y][k]];
  for (int y = PICTURE_HEIGHT; y < SCREEN_HEIGHT; ++y)
    for (int k = 0; k < LINEAR_ROW_VALUES; ++k) linear[y][k] = 0;
}
