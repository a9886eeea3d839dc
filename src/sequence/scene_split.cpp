#include "sequence/scene_split.h"

#include <algorithm>

namespace {

// Sums of bounds stay far below it: a frame's total is below 2^58.
constexpr SummedTotal NONE = SUM_UNBOUNDED;

SummedTotal capped(SummedTotal value) noexcept { return value >= NONE ? NONE : value; }

// The least run sum over the combinations, and the first combination that has
// it.
struct RunBest {
  SummedTotal sum;
  int combination;
};

RunBest first_least(const std::vector<SummedTotal>& sums) noexcept {
  RunBest best{NONE, 0};
  for (std::size_t c = 0; c < sums.size(); ++c)
    if (sums[c] < best.sum) best = {sums[c], static_cast<int>(c)};
  return best;
}

void add_frame(const SplitTable& table, int frame, std::vector<SummedTotal>& sums) noexcept {
  const SummedTotal* row = &table.value[split_index(table, frame, 0)];
  for (int c = 0; c < table.combinations; ++c) sums[static_cast<std::size_t>(c)] += row[c];
}

}  // namespace

void split_table_reset(SplitTable& table, int frames, int combinations) {
  table.frames = frames;
  table.combinations = combinations;
  const std::size_t size = static_cast<std::size_t>(frames) * static_cast<std::size_t>(combinations);
  table.value.assign(size, 0);
  table.exact.assign(size, 0);
}

std::vector<SceneSplit> scene_split_by_changes(const SplitTable& table, int max_changes) {
  const int n = table.frames;
  const int cs = table.combinations;
  // More changes than there are gaps between frames cannot be made.
  const int m_top = std::max(0, std::min(max_changes, n - 1));
  const auto rows = static_cast<std::size_t>(m_top + 1);
  const auto width = static_cast<std::size_t>(cs);
  // least[m][i]: the least sum over frames i to n - 1 cut exactly m times;
  // run[m][c]: the same with frame i's run under combination c, for the i
  // being worked. Worked from the last frame back, so that the cuts can then
  // be read from the first, each as early as the least sum allows.
  std::vector<SummedTotal> least(rows * static_cast<std::size_t>(n + 1), NONE);
  std::vector<SummedTotal> run(rows * width, NONE);
  const auto least_at = [&](int m, int i) -> SummedTotal& {
    return least[static_cast<std::size_t>(m) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(i)];
  };
  for (int i = n - 1; i >= 0; --i) {
    const SummedTotal* value = &table.value[split_index(table, i, 0)];
    for (int m = 0; m <= m_top; ++m) {
      SummedTotal* r = &run[static_cast<std::size_t>(m) * width];
      // A cut between frame i and i + 1 starts a run there; none after the
      // last frame.
      const SummedTotal cut = (m > 0 && i + 1 < n) ? least_at(m - 1, i + 1) : NONE;
      SummedTotal best = NONE;
      for (int c = 0; c < cs; ++c) {
        const SummedTotal go_on = (i + 1 < n) ? r[c] : (m == 0 ? 0 : NONE);
        const SummedTotal before = std::min(go_on, cut);
        r[c] = before >= NONE ? NONE : capped(before + value[c]);
        best = std::min(best, r[c]);
      }
      least_at(m, i) = best;
    }
  }

  std::vector<SceneSplit> splits;
  std::vector<SummedTotal> sums(width);
  for (int allowed = 0; allowed <= std::max(0, max_changes); ++allowed) {
    const int top = std::min(allowed, m_top);
    int changes = 0;
    for (int m = 1; m <= top; ++m)
      if (least_at(m, 0) < least_at(changes, 0)) changes = m;
    SceneSplit split;
    split.sum = least_at(changes, 0);
    int first = 0;
    for (int r = changes; r >= 0; --r) {
      std::fill(sums.begin(), sums.end(), 0);
      int last = first;
      add_frame(table, first, sums);
      RunBest best = first_least(sums);
      // The earliest end of this run that the least sum allows.
      while (r > 0 && last + 2 < n &&
             !(least_at(r - 1, last + 1) < NONE && best.sum + least_at(r - 1, last + 1) == least_at(r, first))) {
        ++last;
        add_frame(table, last, sums);
        best = first_least(sums);
      }
      if (r == 0) {
        for (last = first + 1; last < n; ++last) add_frame(table, last, sums);
        last = n - 1;
        best = first_least(sums);
      }
      split.runs.push_back({first, last, best.combination, best.sum});
      first = last + 1;
    }
    splits.push_back(std::move(split));
  }
  return splits;
}

std::vector<SplitEntry> scene_split_bounded_entries(const SplitTable& table, const SceneSplit& split) {
  std::vector<SplitEntry> entries;
  for (const SceneRun& run : split.runs)
    for (int k = run.first; k <= run.last; ++k)
      if (table.exact[split_index(table, k, run.combination)] == 0) entries.push_back({k, run.combination});
  return entries;
}
