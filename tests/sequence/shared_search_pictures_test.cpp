// The search over frames: its strips full or compact by the memory it may
// have.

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

namespace {

// Full strips for a short sequence, compact ones where full strips would
// pass their budget of 256 MiB (173 frames of 1.5 MB).
TEST(SharedSearchStripForm, IsFullUpToItsBudgetAndCompactBeyond) {
  EXPECT_EQ(strip_form_for(1), StripForm::full);
  EXPECT_EQ(strip_form_for(static_cast<int>(FULL_STRIPS_BUDGET / sizeof(StripPicture))), StripForm::full);
  EXPECT_EQ(strip_form_for(static_cast<int>(FULL_STRIPS_BUDGET / sizeof(StripPicture)) + 1), StripForm::compact);
  EXPECT_EQ(strip_form_for(1000), StripForm::compact);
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
    std::_Exit(search->leads[0]->picture->full == nullptr ? 0 : 4);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
