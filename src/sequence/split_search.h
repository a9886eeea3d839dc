#pragma once
// The search for colours that change at scene cuts: the exact best split of
// a sequence into runs (scene_split.h), found with bounds rather than by
// measuring every frame under every combination.
//
// Each frame is first measured once under every combination of the list, in
// the list's order, each given up once it passes PASS_SLACK times the
// frame's best so far (the frame's own search, loosened a little). That
// leaves every total exact or with a lower bound: the bound it was given up
// at, which it cannot be below. The best split over those values is a lower
// bound of the true best; where it uses only exact totals for its runs, it
// is the exact best split (any split's true sum is at least its sum over
// the bounds, so none can beat it, and a split that ties it in truth ties it
// over the bounds too, where the tie rules already preferred this one; the
// first combination of a run by the bounds is also the first by the truth,
// as an earlier one's true run sum is at least its bounded one, which is
// strictly above). Until it does, the bounded totals it used are measured
// exactly and the split is found again.
//
// Everything a frame's measures depend on is its own: the same values at
// any thread count, and the same split.

#include <functional>
#include <vector>

#include "sequence/scene_split.h"
#include "sequence/shared_search.h"
#include "search/combination_list.h"

// How far above a frame's best so far a combination is still measured in
// full during the first pass: the best split's runs mostly use combinations
// close to each frame's own best, and measuring them costs little more than
// the frame's own search (2 % measured on a slide show of photos).
constexpr double PASS_SLACK = 1.02;

struct SplitSearch {
  CombinationList list;
  SplitTable table;
  std::vector<SummedTotal> own_total;   // each frame's own best total
  std::vector<int> own_combination;     // the first combination with it
  int rounds = 0;                       // times the split was found again after measuring more
  long long exact_measures = 0;         // totals measured exactly after the first pass
};

// Told how many frames have had their first pass, out of how many.
using PassCallback = std::function<void(int passed, int count)>;

// Frame k's first pass, on frame (one of its prepared searches): its column
// of the table and its own best. A frame's pass depends on that frame alone,
// so passes made anywhere (another thread, another instance given the same
// frame) give the same column.
void split_search_pass_frame(SplitSearch& split, FastSearch& frame, int k);

// The first pass over every frame of search (each prepared), on its threads.
void split_search_pass(SplitSearch& split, SharedSearch& search, const ColourChoice& allowed,
                       const PassCallback& passed = nullptr);

// Measures exactly the bounded entries that the best splits of the rows
// wanted use, and finds the splits again, until they use exact totals only.
// rows[m] for m in wanted, each the best split with at most m changes.
std::vector<SceneSplit> split_search_prove(SplitSearch& split, SharedSearch& search, int max_changes,
                                           const std::vector<int>& wanted);

// Readies split for the frames, over the combinations allowed, with nothing
// measured.
void split_search_start(SplitSearch& split, int frames, const ColourChoice& allowed);

// The sum of every frame's own best.
SummedTotal split_search_own_sum(const SplitSearch& split) noexcept;
