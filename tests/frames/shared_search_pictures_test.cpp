// The search over frames on real pictures, against the plain way (every
// frame measured in full for every combination, the sums compared): the same
// winner on one thread and on four, with and without fixed colours.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "frame_pictures.h"
#include "frames/shared_search.h"
#include "image/image.h"
#include "search/strip_picture.h"
#include "support/process_limits.h"
#include "support/temp_dir.h"

namespace {

void append_line(void* context, const char* line) { static_cast<std::string*>(context)->append(line); }

TEST(SharedSearchOnPictures, GivesThePlainWaysWinnerOnAnyNumberOfThreads) {
  const std::vector<std::string> files = three_different_frames();
  std::unique_ptr<SharedSearch> reference = search_over(files, 1);
  ASSERT_NE(reference, nullptr);
  for (const ColourChoice& allowed : {ColourChoice{}, ColourChoice{ANY_COLOUR, ANY_COLOUR, 4}}) {
    SCOPED_TRACE(testing::Message() << "aux fixed to " << allowed.aux);
    const GlobalColours plain = shared_search_plain(*reference, allowed);
    std::string first_lines;
    // Both forms of the strips: the same winner and the same lines, which
    // hold every improving total.
    for (const StripForm form : {StripForm::full, StripForm::compact}) {
      for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, "
                                        << (form == StripForm::full ? "full" : "compact") << " strips");
        std::unique_ptr<SharedSearch> search = search_over(files, threads, form);
        ASSERT_NE(search, nullptr);
        std::string lines;
        const GlobalColours got = shared_search_winner(*search, ProgressSink{append_line, &lines}, allowed);
        EXPECT_EQ(got.bck, plain.bck);
        EXPECT_EQ(got.brd, plain.brd);
        EXPECT_EQ(got.aux, plain.aux);
        if (first_lines.empty()) first_lines = lines;
        EXPECT_EQ(lines, first_lines) << "the lines depend on the threads or the strips' form";
      }
    }
  }
}

// Full strips for a short sequence, compact ones where full strips would
// pass their budget of 256 MiB (173 frames of 1.5 MB).
TEST(SharedSearchStripForm, IsFullUpToItsBudgetAndCompactBeyond) {
  EXPECT_EQ(strip_form_for(1), StripForm::full);
  EXPECT_EQ(strip_form_for(static_cast<int>(FULL_STRIPS_BUDGET / sizeof(StripPicture))), StripForm::full);
  EXPECT_EQ(strip_form_for(static_cast<int>(FULL_STRIPS_BUDGET / sizeof(StripPicture)) + 1), StripForm::compact);
  EXPECT_EQ(strip_form_for(1000), StripForm::compact);
}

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

// Where memory holds a sequence's compact strips but not its full ones, the
// search is had in the compact form rather than refused.
TEST(SharedSearchMemory, TakesTheCompactFormWhereTheFullOneCannotBeHad) {
  if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "the sanitizer needs the whole address space";
  constexpr int FRAMES = 40;  // full: 40 x 1.5 MB; compact: 40 x 0.4 MB
  const auto child = [] {
    limit_address_space(32 * 1024);
    if (shared_search_new(FRAMES, 1, StripForm::full) != nullptr) std::_Exit(2);  // the limit does not bite
    const std::unique_ptr<SharedSearch> search = shared_search_new_fitting(FRAMES, 1);
    if (search == nullptr) std::_Exit(3);
    std::_Exit(search->leads[0]->strips == nullptr ? 0 : 4);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
