#include "sequence/split_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "sequence/items_on_threads.h"

namespace {

// Runs work(thread, item) for items 0 to count - 1, on the search's threads.
template <class Work>
void on_threads(SharedSearch& search, int count, Work&& work) {
  items_on_threads(static_cast<int>(search.threads.size()), count,
                   [&](int t, int item) {
                     if (!search.stop.load(std::memory_order_relaxed))
                       work(search.threads[static_cast<std::size_t>(t)], item);
                   });
}

}  // namespace

void split_search_pass_frame(SplitSearch& split, FastSearch& frame, int k) {
  const CombinationList& list = split.list;
  SplitTable& table = split.table;
  std::vector<std::uint8_t> ties(static_cast<std::size_t>(list.count), 0);
  double best = SCREEN_ERROR_BOUND;
  int best_at = 0;
  for (int i = 0; i < list.count; ++i) {
    const std::size_t at = split_index(table, k, i);
    const int partner = list.swap_partner[i];
    // As in one picture's search: while the partner met no tie between brd
    // and aux, this one's work is the partner's, so is its total or bound.
    if (partner != NO_SWAP_PARTNER && ties[static_cast<std::size_t>(partner)] == 0) {
      const std::size_t from = split_index(table, k, partner);
      table.value[at] = table.value[from];
      table.exact[at] = table.exact[from];
      continue;
    }
    const double bound = best < SCREEN_ERROR_BOUND ? std::min(best * PASS_SLACK, SCREEN_ERROR_BOUND) : SCREEN_ERROR_BOUND;
    const GlobalColours& c = list.combination[i];
    const double total = fast_combo_total(frame, c, bound);
    ties[static_cast<std::size_t>(i)] = frame.memory.brd_aux_ties ? 1 : 0;
    if (total == ABANDONED) {
      // A total is a whole number at or above the bound.
      table.value[at] = summed_of(std::ceil(bound));
      table.exact[at] = 0;
      continue;
    }
    table.value[at] = summed_of(total);
    table.exact[at] = 1;
    if (total < best) {
      best = total;
      best_at = i;
      fast_search_order_strips(frame);
    }
  }
  split.own_total[static_cast<std::size_t>(k)] = summed_of(best);
  split.own_combination[static_cast<std::size_t>(k)] = best_at;
}

void split_search_start(SplitSearch& split, int frames, const ColourChoice& allowed) {
  combination_list_make(split.list, allowed);
  split_table_reset(split.table, frames, split.list.count);
  split.own_total.assign(static_cast<std::size_t>(frames), 0);
  split.own_combination.assign(static_cast<std::size_t>(frames), 0);
  split.rounds = 0;
  split.exact_measures = 0;
}

void split_search_pass(SplitSearch& split, SharedSearch& search, const ColourChoice& allowed,
                       const PassCallback& passed) {
  const int frames = static_cast<int>(search.leads.size());
  split_search_start(split, frames, allowed);
  std::mutex told;
  int done = 0;
  on_threads(search, frames, [&](SharedSearchThread& thread, int k) {
    split_search_pass_frame(split, *thread.frames[static_cast<std::size_t>(k)], k);
    if (passed) {
      const std::lock_guard<std::mutex> lock(told);
      passed(++done, frames);
    }
  });
}

namespace {

// A run's combinations are settled a few at a time, each batch measured in
// parallel against the best exact sum known when it started; the batch's
// size is fixed, so that what is measured, and so every line, is the same at
// any thread count.
constexpr int CANDIDATE_BATCH = 16;

// What measuring one combination over a run's frames found: totals now
// exact, bounds now higher, and the sum where every frame is exact.
struct CandidateResult {
  std::vector<std::pair<int, SummedTotal>> exact;   // frame, total
  std::vector<std::pair<int, SummedTotal>> bounds;  // frame, lower bound
  bool complete = false;
  SummedTotal sum = 0;
  long long measures = 0;
};

// Measures combination i on frames first to last, each with what the best
// sum leaves it (one more where i would win a tie, being the earlier), and
// stops once a frame shows that it cannot win.
CandidateResult measure_candidate(const SplitSearch& split, SharedSearchThread& thread, int first, int last, int i,
                                  SummedTotal best, int best_at) {
  const SplitTable& table = split.table;
  CandidateResult result;
  SummedTotal running = 0;
  for (int k = first; k <= last; ++k) running += table.value[split_index(table, k, i)];
  const SummedTotal tie = best_at < 0 || i < best_at ? 1 : 0;
  const GlobalColours& c = split.list.combination[i];
  for (int k = first; k <= last; ++k) {
    const std::size_t at = split_index(table, k, i);
    if (table.exact[at] != 0) continue;
    const SummedTotal rest = running - table.value[at];
    double bound = SCREEN_ERROR_BOUND;
    SummedTotal allowance = SUM_UNBOUNDED;
    if (best < SUM_UNBOUNDED) {
      allowance = best - rest + tie;
      if (allowance <= table.value[at]) return result;  // the bounds alone already rule it out
      bound = bound_for_allowance(allowance);
    }
    FastSearch& frame = *thread.frames[static_cast<std::size_t>(k)];
    const double total = fast_combo_total(frame, c, bound);
    ++result.measures;
    if (total == ABANDONED) {
      result.bounds.emplace_back(k, allowance);
      return result;
    }
    result.exact.emplace_back(k, summed_of(total));
    running = rest + summed_of(total);
  }
  result.complete = true;
  result.sum = running;
  return result;
}

// Settles the run of frames first to last exactly: its best combination,
// the first in the list of those with the least sum, measured exactly, and
// every other one measured or bounded to a sum that cannot beat it. Tried in
// the order of their sums over the bounds, so that the likely winner comes
// first and the rest are ruled out by its sum.
void settle_run(SplitSearch& split, SharedSearch& search, int first, int last) {
  SplitTable& table = split.table;
  const int count = split.list.count;
  std::vector<SummedTotal> bounded(static_cast<std::size_t>(count), 0);
  for (int k = first; k <= last; ++k)
    for (int i = 0; i < count; ++i) bounded[static_cast<std::size_t>(i)] += table.value[split_index(table, k, i)];
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return bounded[static_cast<std::size_t>(a)] < bounded[static_cast<std::size_t>(b)];
  });
  SummedTotal best = SUM_UNBOUNDED;
  int best_at = -1;
  const auto may_win = [&](int i) {
    const SummedTotal b = bounded[static_cast<std::size_t>(i)];
    return b < best || (b == best && i < best_at);
  };
  for (std::size_t next = 0; next < order.size();) {
    std::vector<int> batch;
    while (next < order.size() && static_cast<int>(batch.size()) < CANDIDATE_BATCH && may_win(order[next]))
      batch.push_back(order[next++]);
    if (batch.empty()) break;
    std::vector<CandidateResult> results(batch.size());
    on_threads(search, static_cast<int>(batch.size()), [&](SharedSearchThread& thread, int item) {
      results[static_cast<std::size_t>(item)] =
          measure_candidate(split, thread, first, last, batch[static_cast<std::size_t>(item)], best, best_at);
    });
    for (std::size_t b = 0; b < batch.size(); ++b) {
      const int i = batch[b];
      const CandidateResult& r = results[b];
      for (const auto& [k, total] : r.exact) {
        table.value[split_index(table, k, i)] = total;
        table.exact[split_index(table, k, i)] = 1;
      }
      for (const auto& [k, bound] : r.bounds) {
        SummedTotal& value = table.value[split_index(table, k, i)];
        if (bound > value) value = bound;
      }
      split.exact_measures += r.measures;
      if (r.complete && (r.sum < best || (r.sum == best && i < best_at))) {
        best = r.sum;
        best_at = i;
      }
    }
  }
}

}  // namespace

std::vector<SceneSplit> split_search_prove(SplitSearch& split, SharedSearch& search, int max_changes,
                                           const std::vector<int>& wanted) {
  SplitTable& table = split.table;
  for (;;) {
    std::vector<SceneSplit> rows = scene_split_by_changes(table, max_changes);
    // The runs of the wanted rows that rest on a bound, each once.
    std::vector<std::pair<int, int>> runs;
    for (const int m : wanted)
      for (const SceneRun& run : rows[static_cast<std::size_t>(m)].runs) {
        bool bounded = false;
        for (int k = run.first; k <= run.last && !bounded; ++k)
          bounded = table.exact[split_index(table, k, run.combination)] == 0;
        const std::pair<int, int> span{run.first, run.last};
        if (bounded && std::find(runs.begin(), runs.end(), span) == runs.end()) runs.push_back(span);
      }
    // Stopped, the entries skipped stay bounded: the rows as they stand, to
    // be thrown away.
    if (runs.empty() || search.stop.load(std::memory_order_relaxed)) return rows;
    ++split.rounds;
    for (const auto& [first, last] : runs) settle_run(split, search, first, last);
  }
}

SummedTotal split_search_own_sum(const SplitSearch& split) noexcept {
  SummedTotal sum = 0;
  for (const SummedTotal t : split.own_total) sum += t;
  return sum;
}
