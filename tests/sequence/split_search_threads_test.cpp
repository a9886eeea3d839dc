// ctest label: threads
// The split search on one thread and on four: the same splits, the same
// work, whatever the timing.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "support/frame_pictures.h"
#include "sequence/scene_cuts.h"
#include "sequence/scene_split.h"
#include "sequence/split_search.h"
#include "image/image.h"
#include "support/e2e_helpers.h"
#include "support/temp_dir.h"

namespace {

// The search with bounds alone, without the plain way (for the sanitizers,
// which need not see the plain way's minutes again): one thread and four
// settle the same splits by the same work.
TEST(SplitSearchThreads, GiveTheSameSplitsAndTheSameWork) {
  const std::vector<std::string> files{read_file(TESSERA_SAMPLE_PPM), shifted_sample(0, 90), pattern_frame(3)};
  std::string first;
  for (const int threads : {1, 4}) {
    std::unique_ptr<SharedSearch> search = search_over(files, threads);
    ASSERT_NE(search, nullptr);
    SplitSearch split;
    split_search_pass(split, *search, ColourChoice{});
    const std::vector<SceneSplit> rows = split_search_prove(split, *search, 2, {0, 1, 2});
    std::string run;
    for (const SceneSplit& row : rows) run += split_text(row) + "\n";
    run += std::to_string(split.rounds) + " rounds, " + std::to_string(split.exact_measures) + " measures";
    if (first.empty()) first = run;
    EXPECT_EQ(run, first) << threads << " threads";
  }
}

}  // namespace
