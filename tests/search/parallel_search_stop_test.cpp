// ctest label: threads
// A search abandoned from another thread, and thread counts out of range.

#include "search/parallel_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/frame_pictures.h"
#include "support/screen_fixtures.h"
#include "support/test_text.h"

namespace {

// A front end that abandons a search sets its stop from another thread: the
// threads end after the combinations they hold, leaving the rest unsettled.
void stop_at_first_line(void* context, const char*) {
  static_cast<ParallelSearch*>(context)->stop.store(true);
}

TEST(ParallelSearchStop, ASearchStoppedBeforeItRunsSettlesNothing) {
  const LinearImage picture = random_blocks_picture();
  std::unique_ptr<ParallelSearch> search = parallel_search_new(3);
  ASSERT_NE(search, nullptr);
  parallel_search_prepare(*search, picture);
  search_ledger_start(*search->ledger, ColourChoice{});
  search->stop.store(true);
  std::string lines;
  parallel_search_run(*search, ProgressSink{append_line, &lines});
  EXPECT_EQ(search->settled.load(), 0);
  EXPECT_EQ(lines, "");
  EXPECT_FALSE(search_ledger_done(*search->ledger));
}

TEST(ParallelSearchStop, ASearchStoppedMidwayEndsWithinTheCombinationsHeld) {
  const LinearImage picture = random_blocks_picture();
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::unique_ptr<ParallelSearch> search = parallel_search_new(threads);
    ASSERT_NE(search, nullptr);
    parallel_search_prepare(*search, picture);
    search_ledger_start(*search->ledger, ColourChoice{});
    // The first progress line comes once the first combination is merged.
    parallel_search_run(*search, ProgressSink{stop_at_first_line, search.get()});
    EXPECT_TRUE(search->stop.load());
    const int settled = search->settled.load();
    EXPECT_GE(settled, 1);
    EXPECT_LT(settled, search_ledger_count(*search->ledger));
    // One thread holds one combination at a time: it ends with the first.
    if (threads == 1) {
      EXPECT_EQ(settled, 1);
    }
    EXPECT_FALSE(search_ledger_done(*search->ledger));
  }
}

TEST(ParallelSearchStorage, ThreadCountsOutsideTheRangeAreClamped) {
  std::unique_ptr<ParallelSearch> none = parallel_search_new(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->worker_count, 0);
  std::unique_ptr<ParallelSearch> too_many = parallel_search_new(MAX_SEARCH_THREADS + 100);
  ASSERT_NE(too_many, nullptr);
  EXPECT_EQ(too_many->worker_count, MAX_SEARCH_THREADS - 1);
}
}  // namespace
