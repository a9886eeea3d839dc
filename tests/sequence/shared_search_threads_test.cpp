// ctest label: threads
// The search over frames on one thread and on four: the winner and the
// lines of one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "support/frame_pictures.h"
#include "sequence/shared_search.h"
#include "image/image.h"
#include "kernels/strip_picture.h"
#include "support/process_limits.h"
#include "support/temp_dir.h"
#include "support/test_text.h"

namespace {

// The threads alone, on two frames: the same winner and lines as one
// thread (short enough for the thread sanitizer).
TEST(SharedSearchThreads, GiveTheWinnerAndLinesOfOneThread) {
  const std::vector<std::string> all = three_different_frames();
  const std::vector<std::string> files{all[0], all[1]};
  std::string one_thread_lines;
  GlobalColours one_thread{};
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::unique_ptr<SharedSearch> search = search_over(files, threads);
    ASSERT_NE(search, nullptr);
    std::string lines;
    const GlobalColours got = shared_search_winner(*search, ProgressSink{append_line, &lines});
    if (threads == 1) {
      one_thread = got;
      one_thread_lines = lines;
      continue;
    }
    EXPECT_EQ(got.bck, one_thread.bck);
    EXPECT_EQ(got.brd, one_thread.brd);
    EXPECT_EQ(got.aux, one_thread.aux);
    EXPECT_EQ(lines, one_thread_lines);
  }
}

}  // namespace
