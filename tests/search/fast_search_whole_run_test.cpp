// ctest label: slow
// Whole searches on the fast kernels against the plain search. The plain one
// takes about half a minute, so there are few, each shared by every kernel
// set.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "reference/colour_search.h"
#include "reference/fast_search_in_order.h"
#include "screen/preview.h"
#include "search/fast_search.h"
#include "support/screen_fixtures.h"
#include "support/search_fixtures.h"
#include "support/test_text.h"

namespace {

// The pictures of the whole runs, each its own test, since each takes the
// plain search's half minute.
struct WholeRunPicture {
  const char* id;
  std::uint32_t seed;  // handed to make; test_seed may replace it
  std::function<LinearImage(std::uint32_t seed)> make;
};

void PrintTo(const WholeRunPicture& picture, std::ostream* out) { *out << picture.id; }

const WholeRunPicture WHOLE_RUN_PICTURES[] = {
    // Noise and gradient: also the pictures whose whole conversions the
    // end-to-end reference tests pin.
    {"Noise", REFERENCE_NOISE_SEED, [](std::uint32_t seed) { return linear_from_picture(*picture_random(seed)); }},
    {"Gradient", 0, [](std::uint32_t) { return gradient_picture(); }},
    // Cells mixing a few dark colours: several combinations that are not mere
    // repeats of one another's colours reach the best total of their time,
    // and the first of them must keep it.
    {"PaletteColoursInCells", 603, [](std::uint32_t seed) { return palette_mix_picture(seed, {0, 2, 6, 8}, 1, 3); }},
    // Double-wide pixels split between red and green, on which the two score
    // alike, among plain ones of red, green and blue: combinations that
    // differ only in the order of brd and aux then draw differently.
    {"BorderAndAuxiliaryColoursThatTie", 604, split_pairs_picture},
};

class FastSearchWholeRun : public testing::TestWithParam<WholeRunPicture> {};

TEST_P(FastSearchWholeRun, MatchesThePlainSearch) {
  const std::uint32_t seed = test_seed(GetParam().seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  const LinearImage picture = GetParam().make(seed);
  ScreenFixture plain(linear_copy(picture), 0xA5, 0x5A);
  testing::internal::CaptureStderr();
  const GlobalColours plain_winner = search_global_colours(*plain.screen, *plain.preview, plain.picture);
  const std::string plain_progress = testing::internal::GetCapturedStderr();
  // The plain search always opens with the first combination.
  ASSERT_EQ(plain_progress.rfind("bck=0, brd=0, aux=0; error=", 0), 0u) << plain_progress;

  for (const KernelSet* kernels : available_kernel_sets()) {
    SCOPED_TRACE(testing::Message() << "kernels " << kernels->name);
    ScreenFixture fast(linear_copy(picture), 0x3C, 0xC3);
    std::unique_ptr<FastSearch> search = prepared_search(*kernels, picture);
    ASSERT_NE(search, nullptr);
    testing::internal::CaptureStderr();
    const GlobalColours fast_winner = fast_search_global_colours(*search, *fast.screen);
    const std::string fast_progress = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(same_progress(plain_progress, fast_progress));
    EXPECT_EQ(describe_combination({fast_winner.bck, fast_winner.brd, fast_winner.aux}),
              describe_combination({plain_winner.bck, plain_winner.brd, plain_winner.aux}));
    EXPECT_TRUE(same_screen(*plain.screen, *fast.screen));
    draw_preview(*fast.screen, fast_winner, *fast.preview);
    EXPECT_TRUE(same_preview(*plain.preview, *fast.preview));
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastSearchWholeRun, testing::ValuesIn(WHOLE_RUN_PICTURES),
                         [](const testing::TestParamInfo<WholeRunPicture>& info) { return info.param.id; });

}  // namespace
