#include "reference/scene_split_plain.h"

#include <algorithm>
#include <vector>

SceneSplit scene_split_plain(const SplitTable& table, int max_changes) {
  const int n = table.frames;
  SceneSplit best;
  best.sum = SUM_UNBOUNDED;
  std::vector<SummedTotal> sums(static_cast<std::size_t>(table.combinations));
  for (int changes = 0; changes <= max_changes && changes < n; ++changes) {
    // The cut positions (a run starts at each), in increasing order, every
    // set of them in lexicographic order.
    std::vector<int> cuts(static_cast<std::size_t>(changes));
    for (int j = 0; j < changes; ++j) cuts[static_cast<std::size_t>(j)] = j + 1;
    for (;;) {
      SceneSplit split;
      int first = 0;
      for (int j = 0; j <= changes; ++j) {
        const int end = j < changes ? cuts[static_cast<std::size_t>(j)] : n;
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = first; k < end; ++k)
          for (int c = 0; c < table.combinations; ++c)
            sums[static_cast<std::size_t>(c)] += table.value[split_index(table, k, c)];
        // The first combination of the least sum.
        SceneRun run{first, end - 1, 0, sums[0]};
        for (int c = 1; c < table.combinations; ++c)
          if (sums[static_cast<std::size_t>(c)] < run.sum) {
            run.combination = c;
            run.sum = sums[static_cast<std::size_t>(c)];
          }
        split.runs.push_back(run);
        split.sum += run.sum;
        first = end;
      }
      if (split.sum < best.sum) best = split;
      // The next set of cuts: the last one that can move moves, those after it
      // follow it closely.
      int j = changes - 1;
      while (j >= 0 && cuts[static_cast<std::size_t>(j)] == n - changes + j) --j;
      if (j < 0) break;
      ++cuts[static_cast<std::size_t>(j)];
      for (int t = j + 1; t < changes; ++t) cuts[static_cast<std::size_t>(t)] = cuts[static_cast<std::size_t>(t - 1)] + 1;
    }
  }
  return best;
}
