/*
 * Sums the totals of all leads for one colour triple at a time and keeps the triple with the least
 * sum.
 */
#include "reference/shared_search_plain.h"

GlobalColours shared_search_plain(SharedSearch& search, const ColourChoice& allowed) noexcept {
  SummedTotal best = SUM_UNBOUNDED;
  GlobalColours winner{0, 0, 0};
  for (int bck = 0; bck < COLOUR_COUNT; ++bck)
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        if (!colour_choice_allows(allowed, {bck, brd, aux})) continue;
        SummedTotal sum = 0;
        for (const auto& lead : search.leads) sum += summed_of(fast_combo_total(*lead, {bck, brd, aux}, SCREEN_ERROR_BOUND));
        // A tie keeps the earlier triple; with none allowed, the result stays 0, 0, 0.
        if (sum < best) {
          best = sum;
          winner = {bck, brd, aux};
        }
      }
  return winner;
}
