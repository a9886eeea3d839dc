/*
 * Compares two linear-light pictures cell by cell, to tell which cells can keep their drawing, and
 * sums the error of a drawn screen. steady_cells_find fills the marks that steady_cells_drawn
 * reads afterwards, so both calls need the same drawn_from, current and steady. drawn_error uses
 * none of that state.
 */
#include "sequence/steady_cells.h"

#include <cstring>

#include "colour/colour_distance.h"
#include "colour/palette.h"
#include "screen/screen_image.h"

double cell_change(const LinearImage& previous, const LinearImage& current, int c, int r) noexcept {
  // At most 64 pixels of 1000 x 2^32: the sum stays a whole number below
  // 2^53, exact in a double.
  double change = 0.0;
  // With 8 x 8 cells, c = 2 and r = 1 cover x 16 to 23 and y 8 to 15.
  for (int y = CELL_SIZE * r; y < CELL_SIZE * (r + 1); ++y)
    for (int x = CELL_SIZE * c; x < CELL_SIZE * (c + 1); ++x)
      change += colour_distance(&previous[y][CHANNELS * x], &current[y][CHANNELS * x]);
  return change;
}

int steady_cells_find(const LinearImage& drawn_from, const LinearImage& current, std::uint64_t threshold,
                      SteadyCells& steady) noexcept {
  int count = 0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const double change = cell_change(drawn_from, current, c, r);
      // The cast drops nothing, as the sum is whole. A change equal to the threshold still keeps
      // the cell: at 500, 500 stays and 501 is redrawn.
      steady.cell[c][r] = static_cast<std::uint64_t>(change) <= threshold;
      if (steady.cell[c][r]) ++count;
    }
  return count;
}

void steady_cells_drawn(LinearImage& drawn_from, const LinearImage& current, const SteadyCells& steady) noexcept {
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      // A kept cell's older pixels must stay in drawn_from; copying current here would restart the
      // comparison every frame, and slow drift would never reach the threshold.
      if (steady.cell[c][r]) continue;
      for (int y = CELL_SIZE * r; y < CELL_SIZE * (r + 1); ++y)
        std::memcpy(&drawn_from[y][CHANNELS * CELL_SIZE * c], &current[y][CHANNELS * CELL_SIZE * c],
                    sizeof(std::int32_t) * CHANNELS * CELL_SIZE);
    }
}

SummedTotal drawn_error(const ScreenImage& screen, const LinearImage& linear, const GlobalColours& colours) noexcept {
  const auto [bck, brd, aux] = colours;
  // Each pixel's distance is a whole number below 2^42, exact in a double.
  SummedTotal total = 0;
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const int colour = decode_screen_pixel(screen, x, y, {bck, brd, aux});
      total += summed_of(colour_distance(&linear[y][CHANNELS * x], palette_linear[colour].data()));
    }
  return total;
}
