// ctest label: threads
#include "conversion/thread_count.h"

#include <gtest/gtest.h>

#include "search/parallel_search.h"

namespace {

// Leading zeros are accepted, so "0008" is 8, but "000" is still zero and refused. Twenty digits
// must give 0 and not wrap round to some count in range.
TEST(ThreadCount, TakesOnlyAWholeNumberFromOneTo256) {
  struct Case {
    const char* value;
    int count;  // 0: not a count
  } cases[] = {
      {"1", 1},     {"2", 2},      {"13", 13},  {"256", 256},   {"0008", 8}, {nullptr, 0},  {"", 0},
      {"0", 0},     {"257", 0},    {"-1", 0},   {"+4", 0},      {" 4", 0},   {"4 ", 0},     {"4x", 0},
      {"four", 0},  {"1e2", 0},    {"3.0", 0},  {"99999999999999999999", 0}, {"000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    EXPECT_EQ(parse_thread_count(c.value), c.count);
  }
}

// The count depends on the machine, so the test can check its bounds but no exact value.
TEST(ThreadCount, ProcessorsAreAtLeastOneAndAtMostTheCap) {
  const int count = usable_processor_count();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, MAX_SEARCH_THREADS);
}

}  // namespace
