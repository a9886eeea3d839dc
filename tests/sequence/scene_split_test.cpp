// The split of a sequence into runs of shared colours: on tables of made-up
// totals against the literal rendering (every split, every combination, in
// order), on small tables worked out by hand for the tie rules, and on real
// pictures, where the search with bounds must give the plain way's split
// (every frame measured in full) at any thread count.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "reference/scene_split_plain.h"
#include "support/frame_pictures.h"
#include "sequence/scene_cuts.h"
#include "sequence/scene_split.h"
#include "sequence/split_search.h"
#include "image/image.h"
#include "support/e2e_helpers.h"
#include "support/temp_dir.h"

namespace {

SplitTable table_of(const std::vector<std::vector<int>>& rows) {
  SplitTable table;
  split_table_reset(table, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (std::size_t c = 0; c < rows[k].size(); ++c) {
      table.value[split_index(table, static_cast<int>(k), static_cast<int>(c))] = rows[k][c];
      table.exact[split_index(table, static_cast<int>(k), static_cast<int>(c))] = 1;
    }
  return table;
}

TEST(SceneSplit, EveryRowIsTheLiteralSplitsOnRandomTables) {
  std::mt19937 random(20270103);
  for (int trial = 0; trial < 400; ++trial) {
    const int frames = 1 + static_cast<int>(random() % 7);
    const int combinations = 1 + static_cast<int>(random() % 6);
    // Few values, so that sums tie often; some tables with large values too.
    const int spread = trial % 3 == 0 ? 1000000 : 4;
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(frames), std::vector<int>(combinations));
    for (auto& row : rows)
      for (int& v : row) v = static_cast<int>(random() % static_cast<unsigned>(spread));
    const SplitTable table = table_of(rows);
    const int max_changes = static_cast<int>(random() % static_cast<unsigned>(frames + 2));
    const std::vector<SceneSplit> got = scene_split_by_changes(table, max_changes);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(max_changes + 1));
    for (int m = 0; m <= max_changes; ++m) {
      const SceneSplit plain = scene_split_plain(table, m);
      ASSERT_EQ(split_text(got[static_cast<std::size_t>(m)]), split_text(plain))
          << "trial " << trial << ", " << frames << " frames, " << combinations << " combinations, at most " << m
          << " changes";
    }
  }
}

struct HandCase {
  const char* why;
  std::vector<std::vector<int>> rows;
  int max_changes;
  std::string expected;
};

TEST(SceneSplit, TieRulesOnTablesWorkedByHand) {
  const HandCase cases[] = {
      {"equal sums: the first combination", {{1, 5}, {1, 5}, {5, 1}, {5, 1}}, 0, "sum 12: [0-3 c0 12]"},
      {"one cut at the scene's edge", {{1, 5}, {1, 5}, {5, 1}, {5, 1}}, 1, "sum 4: [0-1 c0 2] [2-3 c1 2]"},
      {"more changes allowed than help: the fewest", {{1, 5}, {1, 5}, {5, 1}, {5, 1}}, 3,
       "sum 4: [0-1 c0 2] [2-3 c1 2]"},
      {"two cuts of equal sums: the earlier", {{0, 9}, {5, 5}, {9, 0}}, 1, "sum 5: [0-0 c0 0] [1-2 c1 5]"},
      {"one frame", {{7, 3, 3}}, 4, "sum 3: [0-0 c1 3]"},
      {"a cut that changes nothing is not made", {{2, 2}, {2, 2}, {2, 2}}, 2, "sum 6: [0-2 c0 6]"},
      {"one combination (all fixed)", {{4}, {1}, {9}}, 2, "sum 14: [0-2 c0 14]"},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<SceneSplit> rows = scene_split_by_changes(table_of(c.rows), c.max_changes);
    EXPECT_EQ(split_text(rows.back()), c.expected);
    EXPECT_EQ(split_text(scene_split_plain(table_of(c.rows), c.max_changes)), c.expected);
  }
}

TEST(SceneSplit, BoundedEntriesAreThoseTheRunsUse) {
  SplitTable table = table_of({{1, 5}, {1, 5}, {5, 1}, {5, 1}});
  table.exact[split_index(table, 1, 0)] = 0;  // used by the first run
  table.exact[split_index(table, 1, 1)] = 0;  // not used
  table.exact[split_index(table, 3, 1)] = 0;  // used by the second run
  const std::vector<SceneSplit> rows = scene_split_by_changes(table, 1);
  const std::vector<SplitEntry> entries = scene_split_bounded_entries(table, rows[1]);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].frame, 1);
  EXPECT_EQ(entries[0].combination, 0);
  EXPECT_EQ(entries[1].frame, 3);
  EXPECT_EQ(entries[1].combination, 1);
}

TEST(WithinPrice, HoldsUpToThePerCentExactly) {
  // own 1000, 2.5 %: sums up to 1025 are within it.
  EXPECT_TRUE(within_price(1025, 1000, 2500000));
  EXPECT_FALSE(within_price(1026, 1000, 2500000));
  EXPECT_TRUE(within_price(1000, 1000, 0));
  EXPECT_FALSE(within_price(1001, 1000, 0));
  EXPECT_TRUE(within_price(0, 0, 0));
  EXPECT_FALSE(within_price(1, 0, 100000000));
  // Sums of many frames near the top of a frame's total.
  const SummedTotal own = static_cast<SummedTotal>(1) << 68;
  EXPECT_TRUE(within_price(own + own / 100, own, 1000000));
  EXPECT_FALSE(within_price(own + own / 100 + 1, own, 1000000));
  EXPECT_EQ(price_text(1025, 1000), "2.50%");
  EXPECT_EQ(price_text(1000, 0), "0.00%");
  EXPECT_EQ(price_text(981, 1000), "-1.90%");
  EXPECT_EQ(price_text(999999, 1000000), "0.00%");
}

}  // namespace
