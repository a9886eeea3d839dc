/*
 * Gives the fast search the call shapes of the plain one. The two whole-screen functions first
 * find a winner from totals alone, then draw it in a separate pass. The single-cell function
 * translates the carry into the kernel's layout, runs one trial, and copies the drawing and, when
 * asked, the carry back.
 */
#include "reference/fast_search_in_order.h"

#include "reference/search_in_order.h"

GlobalColours fast_search_global_colours(FastSearch& search, ScreenImage& screen, const ProgressSink& progress,
                                         const ColourChoice& allowed) noexcept {
  // The bound is the best total so far: a combination below it is a new best.
  const GlobalColours winner = search_in_order(
      [&](int bck, int brd, int aux, double bound) { return fast_search_measure(search, {bck, brd, aux}, bound); },
      [&](int, int, int) {}, progress, allowed);
  // The measuring calls are not given the screen, so the winner's drawing has to be made here.
  fast_assign_cell_colours(search, screen, winner);
  return winner;
}

GlobalColours parallel_search_global_colours(ParallelSearch& search, ScreenImage& screen,
                                             const ProgressSink& progress, const ColourChoice& allowed) noexcept {
  const GlobalColours winner = parallel_search_winner(search, progress, allowed);
  fast_assign_cell_colours(*search.lead, screen, winner);
  return winner;
}

double fast_try_cell(FastSearch& search, ScreenImage& screen, Image& preview, ColumnCarry& carry, std::int32_t x,
                     std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd, int aux) noexcept {
  // ColumnCarry is indexed by pixel, then channel; the kernel wants one flat array placed by
  // row_index, so the values are moved across here and back at the end.
  CarryState in{};
  for (int k = 0; k < CELL_SIZE; ++k)
    for (int ch = 0; ch < CHANNELS; ++ch) in.v[row_index(ch, k)] = carry[k][ch];
  CarryState out{};
  CellDrawing cell{};
  const int c = x / CELL_SIZE;
  const double error = search.kernels->cell_trial(&search.picture->full->rows[c][y], in, out, search.memory.palette, bck,
                                                   colour_byte, brd, aux, ABANDONED, &cell);
  // Drawn on trials too, as try_cell does, so the screen shows the latest candidate until a final
  // call.
  fast_search_draw_cell(screen, cell, c, y / CELL_SIZE);
  for (int row = 0; row < CELL_SIZE; ++row)
    for (int k = 0; k < CELL_SIZE; ++k)
      set_preview_pixel(preview, CELL_SIZE * c + k, CELL_SIZE * (y / CELL_SIZE) + row, cell.colour[row][k]);
  // A trial leaves carry untouched, so that the next candidate for this cell starts from the same
  // state.
  if (trial == 0)
    for (int k = 0; k < CELL_SIZE; ++k)
      for (int ch = 0; ch < CHANNELS; ++ch) carry[k][ch] = static_cast<std::int32_t>(out.v[row_index(ch, k)]);
  return error;
}
