// ctest label: threads
// The scene cuts' first pass made frame by frame elsewhere, as the page's
// search workers make it (each frame on another instance of the search, in
// the compact form, in any order) and put into one split: the same table,
// the same own bests, and after it the same colours, rounds and measures as
// the program's search on its threads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/search_line.h"
#include "sequence/sequence_search.h"
#include "sequence/split_search.h"
#include "support/temp_dir.h"
#include "support/frame_pictures.h"

namespace {

std::string outcome_text(const SequenceColours& searched) {
  std::string text;
  for (const GlobalColours& c : searched.colours) text += colours_text(c) + "\n";
  const SplitSearch& split = searched.split_search;
  text += split_text(searched.cuts.chosen) + "\n";
  for (const SceneSplit& row : searched.cuts.by_changes) text += split_text(row) + "\n";
  return text + std::to_string(split.rounds) + " rounds, " + std::to_string(split.exact_measures) + " measures";
}

TEST(SplitPassElsewhere, GivesTheProgramsTableAndColours) {
  const std::vector<std::string> files{read_file(TESSERA_SAMPLE_PPM), shifted_sample(0, 90), pattern_frame(3),
                                       shifted_sample(9, 70)};
  SequenceChoices choices;
  choices.changes = 2;
  choices.compare = true;
  choices.fixed.brd = 0;

  std::unique_ptr<SharedSearch> program = search_over(files, 3);
  ASSERT_NE(program, nullptr);
  SplitSearch whole;
  split_search_pass(whole, *program, choices.fixed);

  // The workers' instances, compact, one thread each; the coordinator's
  // split filled from their columns, the last frame first.
  std::unique_ptr<SharedSearch> worker = search_over(files, 1, StripForm::compact);
  std::unique_ptr<SharedSearch> coordinator = search_over(files, 1);
  ASSERT_NE(worker, nullptr);
  ASSERT_NE(coordinator, nullptr);
  SplitSearch on_worker;
  split_search_start(on_worker, static_cast<int>(files.size()), choices.fixed);
  SplitSearch gathered;
  split_search_start(gathered, static_cast<int>(files.size()), choices.fixed);
  for (int k = static_cast<int>(files.size()) - 1; k >= 0; --k) {
    split_search_pass_frame(on_worker, *worker->threads[0].frames[static_cast<std::size_t>(k)], k);
    for (int i = 0; i < on_worker.list.count; ++i) {
      const std::size_t at = split_index(on_worker.table, k, i);
      gathered.table.value[at] = on_worker.table.value[at];
      gathered.table.exact[at] = on_worker.table.exact[at];
    }
    gathered.own_total[static_cast<std::size_t>(k)] = on_worker.own_total[static_cast<std::size_t>(k)];
    gathered.own_combination[static_cast<std::size_t>(k)] = on_worker.own_combination[static_cast<std::size_t>(k)];
  }
  ASSERT_EQ(gathered.list.count, whole.list.count);
  for (std::size_t at = 0; at < whole.table.value.size(); ++at) {
    ASSERT_EQ(gathered.table.value[at] == whole.table.value[at], true) << "entry " << at;
    ASSERT_EQ(gathered.table.exact[at], whole.table.exact[at]) << "entry " << at;
  }
  EXPECT_EQ(gathered.own_combination, whole.own_combination);
  EXPECT_EQ(gathered.own_total == whole.own_total, true);

  const SequenceColours expected = sequence_search(choices, *program, {});
  // The table of prices too: rows for none, one and two changes.
  EXPECT_EQ(expected.cuts.by_changes.size(), 3u);
  EXPECT_EQ(outcome_text(sequence_cuts_after_pass(choices, *coordinator, std::move(gathered))), outcome_text(expected));
}

}  // namespace
