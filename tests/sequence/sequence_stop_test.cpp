// ctest label: threads
// A sequence's search stopped from another thread: it ends without settling
// the rest, whichever way it searches, and the next search over the same
// frames gives what a fresh one gives.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/search_line.h"
#include "sequence/sequence_search.h"
#include "support/frame_pictures.h"

namespace {

std::string colours_of(const SequenceColours& searched) {
  std::string text;
  for (const GlobalColours& c : searched.colours) text += colours_text(c) + "\n";
  return text;
}

struct Case {
  const char* name;
  std::optional<int> changes;
};

class SequenceStop : public ::testing::TestWithParam<Case> {};

TEST_P(SequenceStop, SetBeforeTheSearchSettlesNothing) {
  std::unique_ptr<SharedSearch> search = search_over(three_different_frames(), 2);
  ASSERT_NE(search, nullptr);
  search->stop.store(true);
  SequenceChoices choices;
  choices.changes = GetParam().changes;
  int told = 0;
  SequenceSearchTold tell;
  tell.settled = [&](int, int) { ++told; };
  tell.passed = [&](int, int) { ++told; };
  sequence_search(choices, *search, tell);
  EXPECT_EQ(told, 0);
}

TEST_P(SequenceStop, MidwayEndsEarlyAndTheNextSearchIsExact) {
  const std::vector<std::string> files = three_different_frames();
  SequenceChoices choices;
  choices.changes = GetParam().changes;
  std::string fresh;
  {
    std::unique_ptr<SharedSearch> search = search_over(files, 2);
    ASSERT_NE(search, nullptr);
    fresh = colours_of(sequence_search(choices, *search, {}));
  }
  std::unique_ptr<SharedSearch> search = search_over(files, 2);
  ASSERT_NE(search, nullptr);
  int most = 0;
  int count = 0;
  SequenceSearchTold tell;
  // Set from a thread of the search's own, as the page's Stop comes from
  // elsewhere while the threads run.
  // The count merged may pass 10 in one step (combinations settled out of
  // order are merged together).
  tell.settled = [&](int settled, int total) {
    most = settled;
    count = total;
    if (settled >= 10 && !search->stop.load()) std::thread([&] { search->stop.store(true); }).join();
  };
  tell.passed = [&](int passed, int total) {
    most = passed;
    count = total;
    if (passed >= 1) search->stop.store(true);
  };
  sequence_search(choices, *search, tell);
  EXPECT_GT(most, 0);
  // Each of the two threads may finish the item it holds.
  EXPECT_LT(most, count);
  search->stop.store(false);
  EXPECT_EQ(colours_of(sequence_search(choices, *search, {})), fresh);
}

INSTANTIATE_TEST_SUITE_P(Ways, SequenceStop,
                         ::testing::Values(Case{"shared", std::nullopt}, Case{"split", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
