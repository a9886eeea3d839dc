#include "sequence/sequence_search.h"

bool sequence_splits(const SequenceChoices& choices) noexcept {
  return (choices.changes && *choices.changes > 0) || (choices.within && !choices.changes);
}

SequenceColours sequence_search(const SequenceChoices& choices, SharedSearch& search, const SequenceSearchTold& told) {
  SequenceColours outcome;
  const std::size_t count = search.leads.size();
  outcome.split = sequence_splits(choices);
  if (!outcome.split) {
    const GlobalColours winner = shared_search_winner(search, told.lines, choices.fixed, told.settled);
    outcome.colours.assign(count, winner);
    return outcome;
  }
  SplitSearch& split = outcome.split_search;
  split_search_pass(split, search, choices.fixed, told.passed);
  outcome.cuts = scene_cuts_find(split, search, choices.changes ? *choices.changes : CHANGES_ANY, choices.within,
                                 choices.compare);
  outcome.colours.resize(count);
  for (const SceneRun& run : outcome.cuts.chosen.runs)
    for (int k = run.first; k <= run.last; ++k)
      outcome.colours[static_cast<std::size_t>(k)] = split.list.combination[run.combination];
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

GlobalColours sequence_own_colours(const SequenceColours& searched, int k) noexcept {
  const SplitSearch& split = searched.split_search;
  return split.list.combination[split.own_combination[static_cast<std::size_t>(k)]];
}

SummedTotal sequence_own_total(const SequenceColours& searched, int k) noexcept {
  return searched.split_search.own_total[static_cast<std::size_t>(k)];
}
