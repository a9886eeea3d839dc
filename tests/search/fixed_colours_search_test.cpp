// ctest label: slow
// The search with colours fixed by the user: the fast search, on one thread
// and on several, against the plain search over the same combinations, on
// pictures whose best colours the fixing rules out. Each choice runs the
// plain search over the combinations it allows (128 to 256 of them), and a
// literal loop over the same combinations that shares none of its rules.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "reference/colour_search.h"
#include "reference/fast_search_in_order.h"
#include "screen/preview.h"
#include "search/fast_search.h"
#include "search/parallel_search.h"
#include "support/screen_fixtures.h"
#include "support/test_text.h"

namespace {

struct Fixed {
  const char* name;
  ColourChoice allowed;
  // Of the pictures below: 0 noise, 1 split pairs (brd and aux tie).
  int picture;
};

void PrintTo(const Fixed& fixed, std::ostream* out) { *out << fixed.name; }

const Fixed FIXED[] = {
    {"background red", {2, ANY_COLOUR, ANY_COLOUR}, 0},
    {"border cyan", {ANY_COLOUR, 3, ANY_COLOUR}, 0},
    {"auxiliary light blue", {ANY_COLOUR, ANY_COLOUR, 14}, 0},
    {"background blue on split pairs", {SPLIT_BLUE, ANY_COLOUR, ANY_COLOUR}, 1},
    {"auxiliary green on split pairs", {ANY_COLOUR, ANY_COLOUR, SPLIT_GREEN}, 1},
    {"border and auxiliary", {ANY_COLOUR, 6, 10}, 0},
    {"all three", {1, 0, 7}, 0},
};

LinearImage picture_of(int kind) {
  return kind == 0 ? linear_from_picture(*picture_random(REFERENCE_NOISE_SEED)) : split_pairs_picture(604);
}

// The winner worked out apart from the searches and from the rule they share
// for what a choice allows: every combination in loop order, the fixed
// colours compared here, each total measured by itself, the first strict
// minimum kept.
GlobalColours literal_winner(const LinearImage& picture, const ColourChoice& fixed) {
  ScreenFixture scratch(linear_copy(picture), 0, 0);
  double best = SCREEN_ERROR_BOUND;
  GlobalColours winner{-1, -1, -1};
  for (int bck = 0; bck < COLOUR_COUNT; ++bck)
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        if ((fixed.bck >= 0 && bck != fixed.bck) || (fixed.brd >= 0 && brd != fixed.brd) ||
            (fixed.aux >= 0 && aux != fixed.aux))
          continue;
        const double total = assign_cell_colours(*scratch.screen, *scratch.preview, scratch.picture, bck, brd, aux);
        if (total < best) {
          best = total;
          winner = {bck, brd, aux};
        }
      }
  return winner;
}

class FixedColoursSearch : public testing::TestWithParam<Fixed> {};

TEST_P(FixedColoursSearch, FastAndThreadedSearchesGiveThePlainSearchOverTheSameCombinations) {
  const Fixed& fixed = GetParam();
  const LinearImage picture = picture_of(fixed.picture);

  ScreenFixture plain(linear_copy(picture), 0xA5, 0x5A);
  std::string plain_lines;
  const GlobalColours plain_winner = search_global_colours(*plain.screen, *plain.preview, plain.picture,
                                                           ProgressSink{append_line, &plain_lines}, fixed.allowed);
  const GlobalColours literal = literal_winner(picture, fixed.allowed);
  ASSERT_EQ(plain_winner.bck, literal.bck);
  ASSERT_EQ(plain_winner.brd, literal.brd);
  ASSERT_EQ(plain_winner.aux, literal.aux);

  ScreenFixture fast(linear_copy(picture), 0x3C, 0xC3);
  std::unique_ptr<FastSearch> search = fast_search_new();
  ASSERT_NE(search, nullptr);
  fast_search_prepare(*search, fast.picture);
  std::string fast_lines;
  const GlobalColours fast_winner =
      fast_search_global_colours(*search, *fast.screen, ProgressSink{append_line, &fast_lines}, fixed.allowed);
  // The lines, the winner and the drawing of the plain search.
  const auto expect_plain = [&](const std::string& lines, const GlobalColours& winner, ScreenFixture& got) {
    EXPECT_TRUE(same_progress(plain_lines, lines));
    EXPECT_EQ(winner.bck, plain_winner.bck);
    EXPECT_EQ(winner.brd, plain_winner.brd);
    EXPECT_EQ(winner.aux, plain_winner.aux);
    EXPECT_TRUE(same_screen(*plain.screen, *got.screen));
    draw_preview(*got.screen, winner, *got.preview);
    EXPECT_TRUE(same_preview(*plain.preview, *got.preview));
  };
  expect_plain(fast_lines, fast_winner, fast);

  for (const int threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ScreenFixture many(linear_copy(picture), 0x33, 0x44);
    std::unique_ptr<ParallelSearch> parallel = parallel_search_new(threads);
    ASSERT_NE(parallel, nullptr);
    parallel_search_prepare(*parallel, many.picture);
    std::string lines;
    const GlobalColours got =
        parallel_search_global_colours(*parallel, *many.screen, ProgressSink{append_line, &lines}, fixed.allowed);
    expect_plain(lines, got, many);
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, FixedColoursSearch, testing::ValuesIn(FIXED),
                         [](const testing::TestParamInfo<Fixed>& info) { return parameter_name(info.param.name); });

}  // namespace
