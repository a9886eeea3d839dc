#pragma once
// Where the screen colours of a sequence change: the frames cut into at most
// K + 1 runs of consecutive frames, each run with the one combination best
// for its own frames, so that the summed total over the sequence is least.
//
// The split works on a table of every frame's total under every combination
// of the search's list. A total may be known only as a lower bound (the
// bound a measure was given up at). The best split over such a table is a
// lower bound of the true best; where the runs it finds use only exact
// totals under their own combinations, it is the true best split, with the
// same tie rules (see split_search.h for why).
//
// Ties: of splits with equal sums, the one with fewer changes, then the one
// whose cuts, read from the first, come earliest; within a run, the first
// combination of the list.

#include <cstdint>
#include <vector>

#include "search/summed_total.h"

struct SplitTable {
  int frames = 0;
  int combinations = 0;
  // value[frames x combinations], frame-major: the exact total, or a lower
  // bound of it where exact is false.
  std::vector<SummedTotal> value;
  std::vector<std::uint8_t> exact;
};

void split_table_reset(SplitTable& table, int frames, int combinations);
inline std::size_t split_index(const SplitTable& table, int frame, int combination) noexcept {
  return static_cast<std::size_t>(frame) * static_cast<std::size_t>(table.combinations) +
         static_cast<std::size_t>(combination);
}

struct SceneRun {
  int first;        // frame numbers, first to last inclusive
  int last;
  int combination;  // index into the search's list
  SummedTotal sum;  // the run's frames' totals under it
};

struct SceneSplit {
  std::vector<SceneRun> runs;
  SummedTotal sum = 0;
  int changes() const noexcept { return static_cast<int>(runs.size()) - 1; }
};

// The best split with at most m changes, for every m from 0 to max_changes,
// by the tie rules above (so a row may have fewer changes than m allows).
// frames >= 1, combinations >= 1.
std::vector<SceneSplit> scene_split_by_changes(const SplitTable& table, int max_changes);

// The (frame, combination) entries of the table that the runs of split use
// and that are only bounds: what must be measured exactly before it stands.
struct SplitEntry {
  int frame;
  int combination;
};
std::vector<SplitEntry> scene_split_bounded_entries(const SplitTable& table, const SceneSplit& split);
