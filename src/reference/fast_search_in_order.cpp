#include "reference/fast_search_in_order.h"

#include "reference/search_in_order.h"

GlobalColours fast_search_global_colours(FastSearch& search, ScreenImage& screen, Image& preview,
                                         const ProgressSink& progress, const ColourChoice& allowed) noexcept {
  const GlobalColours winner = search_in_order(
      [&](int bck, int brd, int aux, double bound) {
        const double total = fast_combo_total(search, bck, brd, aux, bound);
        return ComboOutcome{total, search.brd_aux_ties};
      },
      [&](int, int, int) { fast_search_order_strips(search); }, progress, allowed);
  fast_assign_cell_colours(search, screen, preview, winner.bck, winner.brd, winner.aux);
  return winner;
}

double fast_try_cell(FastSearch& search, ScreenImage& screen, Image& preview, ColumnCarry& carry, std::int32_t x,
                     std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd, int aux) noexcept {
  CarryState in{};
  for (int k = 0; k < CELL_SIZE; ++k)
    for (int ch = 0; ch < CHANNELS; ++ch) in.v[row_index(ch, k)] = carry[k][ch];
  CarryState out{};
  CellDrawing cell{};
  const int c = x / CELL_SIZE;
  const double error = search.kernels->cell_trial(&search.strips->rows[c][y], in, out, search.palette, bck,
                                                   colour_byte, brd, aux, ABANDONED, &cell);
  fast_search_draw_cell(screen, preview, cell, c, y / CELL_SIZE);
  if (trial == 0)
    for (int k = 0; k < CELL_SIZE; ++k)
      for (int ch = 0; ch < CHANNELS; ++ch) carry[k][ch] = static_cast<std::int32_t>(out.v[row_index(ch, k)]);
  return error;
}
