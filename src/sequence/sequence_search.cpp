/*
 * Settles the screen colours of every frame, then answers questions about single frames from that
 * one result. Without a split, one search over all frames gives a winner that is copied to each;
 * with one, a first pass feeds the choice of cuts, and each run's combination is spread over its
 * frames.
 */
#include "sequence/sequence_search.h"

#include <utility>

// A count given outranks a price: with changes at 0 and within set this is false, so one set is
// shared and the price plays no part.
bool sequence_splits(const SequenceChoices& choices) noexcept {
  return (choices.changes && *choices.changes > 0) || (choices.within && !choices.changes);
}

SequenceColours sequence_search(const SequenceChoices& choices, SharedSearch& search, const SequenceSearchTold& told) {
  // Value-initialised: with one set of colours the split is unused but is
  // still moved out, list and all.
  SequenceColours outcome{};
  const std::size_t count = search.leads.size();
  outcome.split = sequence_splits(choices);
  if (!outcome.split) {
    const GlobalColours winner = shared_search_winner(search, told.lines, choices.fixed, told.settled);
    outcome.colours.assign(count, winner);
    return outcome;
  }
  SplitSearch split;
  split_search_pass(split, search, choices.fixed, told.passed);
  return sequence_cuts_after_pass(choices, search, std::move(split));
}

SequenceColours sequence_cuts_after_pass(const SequenceChoices& choices, SharedSearch& search, SplitSearch split) {
  SequenceColours outcome;
  outcome.split = true;
  // Moved before the cuts are sought, so that they work on the copy the caller receives.
  outcome.split_search = std::move(split);
  SplitSearch& kept = outcome.split_search;
  // CHANGES_ANY is lowered there to the gaps between frames: 10 frames allow 9 changes.
  outcome.cuts = scene_cuts_find(kept, search, choices.changes ? *choices.changes : CHANGES_ANY, choices.within,
                                 choices.compare);
  outcome.colours.resize(static_cast<std::size_t>(kept.table.frames));
  // The runs follow one another from frame 0 to the last, so no colour is left unset.
  for (const SceneRun& run : outcome.cuts.chosen.runs)
    for (int k = run.first; k <= run.last; ++k)
      outcome.colours[static_cast<std::size_t>(k)] = kept.list.combination[run.combination];
  return outcome;
}

FrameWork sequence_frame_work(const SequenceChoices& choices, const SequenceColours& searched, int k, int threads) {
  FrameWork work;
  work.colours = searched.colours[static_cast<std::size_t>(k)];
  work.steady = choices.steady;
  // Split, the first pass found every frame's own best already.
  work.search_alone = choices.compare && !searched.split;
  work.fixed = choices.fixed;
  work.threads = threads;
  return work;
}

// Only for a split result: the shared search leaves split_search unfilled.
GlobalColours sequence_own_colours(const SequenceColours& searched, int k) noexcept {
  const SplitSearch& split = searched.split_search;
  return split.list.combination[split.own_combination[static_cast<std::size_t>(k)]];
}

SummedTotal sequence_own_total(const SequenceColours& searched, int k) noexcept {
  return searched.split_search.own_total[static_cast<std::size_t>(k)];
}
