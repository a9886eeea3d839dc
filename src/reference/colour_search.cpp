/*
 * Exhaustive search on two levels: the outer one walks the screen-wide colour triples, the inner
 * one picks a colour byte for each cell under one triple and adds up the errors. Cells are taken
 * down each column, because the error a cell leaves at its bottom edge is input to the cell below
 * it. Both levels draw into the same screen and preview as they go, so a winner has to be drawn
 * again after its rivals.
 */
#include "reference/colour_search.h"

#include "reference/try_cell.h"

double assign_cell_colours(ScreenImage& screen, Image& preview, const LinearImage& picture, int bck, int brd,
                           int aux) noexcept {
  double total = 0.0;
  ColumnCarry carry;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    const int x = CELL_SIZE * c;
    carry = ColumnCarry{};
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const int y = CELL_SIZE * r;
      double best = CELL_ERROR_BOUND;
      int winner = 0;
      for (int m = 0; m < COLOUR_BYTE_COUNT; ++m) {
        const double e = try_cell(screen, preview, picture, carry, x, y, 1, bck, m, brd, aux);
        // Strict comparison: on a tie the lower colour byte stays.
        if (best > e) {
          best = e;
          winner = m;
        }
      }
      // Trial 0 redraws the winner over the last candidate's bitmap and is the call that moves
      // carry on to the next cell.
      const double e = try_cell(screen, preview, picture, carry, x, y, 0, bck, winner, brd, aux);
      total += e;
      screen.bytes[colour_offset(c, r)] = static_cast<std::uint8_t>(winner);
    }
  }
  return total;
}


GlobalColours search_global_colours(ScreenImage& screen, Image& preview, const LinearImage& picture,
                                    const ProgressSink& progress, const ColourChoice& allowed) noexcept {
  double best = SCREEN_ERROR_BOUND;
  GlobalColours winner{0, 0, 0};
  for (int bck = 0; bck < COLOUR_COUNT; ++bck)
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        if (!colour_choice_allows(allowed, {bck, brd, aux})) continue;
        const double e = assign_cell_colours(screen, preview, picture, bck, brd, aux);
        if (best > e) {
          winner = {bck, brd, aux};
          best = e;
          print_search_progress(progress, {bck, brd, aux}, e);
        }
      }
  // The buffers hold the last triple tried, not the best. If none was accepted, 0, 0, 0 is drawn.
  assign_cell_colours(screen, preview, picture, winner.bck, winner.brd, winner.aux);
  return winner;
}
