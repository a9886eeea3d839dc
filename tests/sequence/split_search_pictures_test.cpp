// ctest label: slow
// The split search with bounds against the plain way on small real
// sequences, and --within choosing by the exact sums.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "reference/scene_split_plain.h"
#include "reference/shared_search_plain.h"
#include "reference/split_search_plain.h"
#include "support/frame_pictures.h"
#include "sequence/scene_cuts.h"
#include "sequence/scene_split.h"
#include "sequence/split_search.h"
#include "image/image.h"
#include "support/e2e_helpers.h"
#include "support/temp_dir.h"

namespace {

struct Sequence {
  const char* name;
  std::vector<std::string> files;
  ColourChoice allowed;
};

// The search with bounds against the plain way on small real sequences:
// every row of the table of changes, at one thread and at four.
TEST(SplitSearchOnPictures, GivesThePlainWaysSplitsOnAnyNumberOfThreads) {
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const Sequence sequences[] = {
      {"a slide show of two pictures", {sample, shifted_sample(0, 90), pattern_frame(3), pattern_frame(3)}, {}},
      {"a pan", {sample, shifted_sample(4, 100), shifted_sample(8, 100)}, {}},
      {"one frame", {shifted_sample(2, 60)}, {}},
      {"fixed aux", {sample, pattern_frame(5), pattern_frame(5)}, {ANY_COLOUR, ANY_COLOUR, 9}},
  };
  constexpr int MAX_CHANGES = 3;
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    std::unique_ptr<SharedSearch> plain_search = search_over(sequence.files, 1);
    ASSERT_NE(plain_search, nullptr);
    SplitSearch plain;
    split_search_plain_table(plain, *plain_search, sequence.allowed);
    std::string first_run;
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      std::unique_ptr<SharedSearch> search = search_over(sequence.files, threads);
      ASSERT_NE(search, nullptr);
      SplitSearch split;
      split_search_pass(split, *search, sequence.allowed);
      EXPECT_EQ(split.own_total, plain.own_total);
      EXPECT_EQ(split.own_combination, plain.own_combination);
      const std::vector<SceneSplit> rows = split_search_prove(split, *search, MAX_CHANGES, {0, 1, 2, 3});
      std::string run;
      for (int m = 0; m <= MAX_CHANGES; ++m) {
        const std::string expected = split_text(scene_split_plain(plain.table, m));
        EXPECT_EQ(split_text(rows[static_cast<std::size_t>(m)]), expected) << "at most " << m << " changes";
        run += split_text(rows[static_cast<std::size_t>(m)]) + "\n";
      }
      run += std::to_string(split.rounds) + " rounds, " + std::to_string(split.exact_measures) + " measures";
      if (first_run.empty()) first_run = run;
      EXPECT_EQ(run, first_run) << "the work depends on the threads";
    }
  }
}

// --within decides on exact sums only: with every bound after the pass
// dropped to 0 (still a lower bound of every total), a row's bounded sum
// passes any price, yet the number of changes chosen is the plain way's, the
// first whose exact sum lies within the price.
TEST(SceneCutsWithin, ChoosesByTheExactSumsNotTheBounds) {
  const std::vector<std::string> files{read_file(TESSERA_SAMPLE_PPM), shifted_sample(0, 90), pattern_frame(3), pattern_frame(3)};
  constexpr int MAX_CHANGES = 3;
  std::unique_ptr<SharedSearch> plain_search = search_over(files, 1);
  ASSERT_NE(plain_search, nullptr);
  SplitSearch plain;
  split_search_plain_table(plain, *plain_search, ColourChoice{});
  SummedTotal own = 0;
  for (const SummedTotal t : plain.own_total) own += t;
  std::unique_ptr<SharedSearch> search = search_over(files, 2);
  ASSERT_NE(search, nullptr);
  SplitSearch passed;
  split_search_pass(passed, *search, ColourChoice{});
  for (const std::uint64_t per_cent : {std::uint64_t{0}, std::uint64_t{500000}, std::uint64_t{1000000000}}) {
    SCOPED_TRACE(testing::Message() << per_cent << " millionths of a per cent");
    int expected = MAX_CHANGES;
    for (int m = MAX_CHANGES; m >= 0; --m)
      if (within_price(scene_split_plain(plain.table, m).sum, own, per_cent)) expected = m;
    SplitSearch split = passed;
    for (std::size_t i = 0; i < split.table.value.size(); ++i) {
      split.table.value[i] = 0;
      split.table.exact[i] = 0;
    }
    const SceneCuts cuts = scene_cuts_find(split, *search, MAX_CHANGES, per_cent, false);
    EXPECT_EQ(cuts.chosen.changes(), expected);
    EXPECT_EQ(split_text(cuts.chosen), split_text(scene_split_plain(plain.table, expected)));
  }
}

}  // namespace
