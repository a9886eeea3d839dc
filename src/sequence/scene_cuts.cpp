#include "sequence/scene_cuts.h"

#include <algorithm>

#include "programs/tessera-frames/frames_options.h"

namespace {

constexpr SummedTotal MILLION = 1000000;
constexpr SummedTotal HUNDRED_MILLION = 100 * MILLION;  // 100 per cent, in millionths

// The rows to work with at first while the number of changes is open: a
// split's work grows with the rows, and few changes usually do.
constexpr int FIRST_ROWS = 4;

}  // namespace

bool within_price(SummedTotal sum, SummedTotal own, std::uint64_t per_cent_millionths) noexcept {
  // sum <= own (1 + P / 100), with P in millionths: no fraction anywhere.
  return sum * HUNDRED_MILLION <= own * (HUNDRED_MILLION + static_cast<SummedTotal>(per_cent_millionths));
}

SceneCuts scene_cuts_find(SplitSearch& split, SharedSearch& search, int max_changes,
                          const std::optional<std::uint64_t>& within, bool compare) {
  const int frames = split.table.frames;
  // More changes than gaps between frames change nothing.
  const int top = std::min(max_changes, frames - 1);
  int chosen = top;
  if (within) {
    const SummedTotal own = split_search_own_sum(split);
    int from = 0;
    int rows = std::min(top, FIRST_ROWS);
    for (bool found = false; !found;) {
      // Over the bounds a row's sum is at most its true sum: a row that
      // misses the price over them misses it in truth.
      const std::vector<SceneSplit> bounded = scene_split_by_changes(split.table, rows);
      int m = from;
      while (m <= rows && !within_price(bounded[static_cast<std::size_t>(m)].sum, own, *within)) ++m;
      if (m > rows) {
        if (rows == top) break;  // none reaches it: as many as allowed
        from = rows + 1;
        rows = std::min(top, 2 * rows + 1);
        continue;
      }
      const std::vector<SceneSplit> proved = split_search_prove(split, search, rows, {m});
      if (within_price(proved[static_cast<std::size_t>(m)].sum, own, *within)) {
        chosen = m;
        found = true;
      } else {
        from = m + 1;
        if (from > top) break;
      }
    }
  }
  SceneCuts cuts;
  std::vector<int> wanted{chosen};
  if (compare)
    for (int m = 0; m < chosen; ++m) wanted.push_back(m);
  std::vector<SceneSplit> rows = split_search_prove(split, search, chosen, wanted);
  cuts.chosen = rows[static_cast<std::size_t>(chosen)];
  if (compare) cuts.by_changes = std::move(rows);
  return cuts;
}

std::string price_text(SummedTotal sum, SummedTotal own) {
  // A sum may lie below the other (a drawing with kept cells can have less
  // error than one drawn anew): the sign goes before the whole number.
  const bool below = sum < own;
  const SummedTotal above = below ? own - sum : sum - own;
  const SummedTotal hundredths = own > 0 ? (above * 10000 + own / 2) / own : 0;
  const int cents = static_cast<int>(hundredths % 100);
  return std::string(below && hundredths > 0 ? "-" : "") + summed_text(hundredths / 100) + "." + (cents < 10 ? "0" : "") +
         std::to_string(cents) + "%";
}
