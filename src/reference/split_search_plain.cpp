/*
 * Fills the split table frame by frame and notes each frame's own best total and combination along
 * the way.
 */
#include "reference/split_search_plain.h"

void split_search_plain_table(SplitSearch& split, SharedSearch& search, const ColourChoice& allowed) {
  const int frames = static_cast<int>(search.leads.size());
  // Must come first: the loops below walk split.list and write into the table.
  split_search_start(split, frames, allowed);
  for (int k = 0; k < frames; ++k) {
    FastSearch& frame = *search.leads[static_cast<std::size_t>(k)];
    SummedTotal best = SUM_UNBOUNDED;
    for (int i = 0; i < split.list.count; ++i) {
      const GlobalColours& c = split.list.combination[i];
      const SummedTotal total = summed_of(fast_combo_total(frame, c, SCREEN_ERROR_BOUND));
      split.table.value[split_index(split.table, k, i)] = total;
      split.table.exact[split_index(split.table, k, i)] = 1;
      // Ties keep the lowest list index.
      if (total < best) {
        best = total;
        split.own_total[static_cast<std::size_t>(k)] = total;
        split.own_combination[static_cast<std::size_t>(k)] = i;
      }
    }
  }
}
