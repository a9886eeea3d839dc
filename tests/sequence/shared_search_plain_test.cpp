// ctest label: slow
// The search over frames on real pictures, against the plain way (every
// frame measured in full for every combination, the sums compared): the same
// winner on one thread and on four, with and without fixed colours.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "reference/shared_search_plain.h"
#include "support/frame_pictures.h"
#include "sequence/shared_search.h"
#include "image/image.h"
#include "kernels/strip_picture.h"
#include "support/process_limits.h"
#include "support/temp_dir.h"
#include "support/test_text.h"

namespace {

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

}  // namespace
