/*
 * Sums the colour change of a cell's pixels between two working pictures, then marks and counts
 * the cells that stay within the threshold.
 */
#include "frames/steady_cells.h"

#include "colour/colour_distance.h"

double cell_change(const LinearImage& previous, const LinearImage& current, int c, int r) noexcept {
  // At most 64 pixels of 1000 x 2^32: the sum stays a whole number below
  // 2^53, exact in a double.
  double change = 0.0;
  for (int y = CELL_SIZE * r; y < CELL_SIZE * (r + 1); ++y)
    for (int x = CELL_SIZE * c; x < CELL_SIZE * (c + 1); ++x)
      change += colour_distance(&previous[y][CHANNELS * x], &current[y][CHANNELS * x]);
  return change;
}

int steady_cells_find(const LinearImage& previous, const LinearImage& current, std::uint64_t threshold,
                      PlacedCells& steady) noexcept {
  int count = 0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const double change = cell_change(previous, current, c, r);
      // Each cell is written, true or false, so marks from an earlier frame need no clearing. The
      // sum is whole, so the cast drops no fraction.
      steady.cell[c][r] = static_cast<std::uint64_t>(change) <= threshold;
      if (steady.cell[c][r]) ++count;
    }
  return count;
}
