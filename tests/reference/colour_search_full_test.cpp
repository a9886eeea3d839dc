// ctest label: slow
#include "reference/colour_search.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_fixtures.h"

namespace {

// The full 2,048-combination search; about half a minute each with the plain
// search, so the suite can be filtered out.
class ColourSearchFullSearch : public testing::Test {
 protected:
  std::string search(ScreenFixture& f, GlobalColours& winner) {
    testing::internal::CaptureStderr();
    winner = search_global_colours(*f.screen, *f.preview, f.picture);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(ColourSearchFullSearch, BlackPictureStopsAtTheFirstCombination) {
  ScreenFixture f(linear_constant(0));
  GlobalColours winner{-1, -1, -1};
  EXPECT_EQ(search(f, winner), "bck=0, brd=0, aux=0; error=0.000000\n");
  EXPECT_EQ(winner.bck, 0);
  EXPECT_EQ(winner.brd, 0);
  EXPECT_EQ(winner.aux, 0);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    for (int r = 0; r < SCREEN_ROWS; ++r) ASSERT_EQ(colour_byte(*f.screen, c, r), 0);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) ASSERT_EQ(bitmap_byte(*f.screen, c, y), 0);
  }
  EXPECT_TRUE(preview_shows_screen(*f.screen, *f.preview, 0, 0, 0));
}

// The search ends with the last combination tried, (15, 7, 15), so the final
// rerun of the winner is what leaves white's drawing behind.
TEST_F(ColourSearchFullSearch, WhitePictureLeavesTheWinnersDrawing) {
  ScreenFixture f(white_picture());
  GlobalColours winner{-1, -1, -1};
  EXPECT_EQ(search(f, winner), "bck=0, brd=0, aux=0; error=0.000000\n");
  EXPECT_EQ(winner.bck, 0);
  EXPECT_EQ(winner.brd, 0);
  EXPECT_EQ(winner.aux, 0);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
      ASSERT_EQ(colour_byte(*f.screen, c, r), 1) << "cell (" << c << ", " << r << ")";
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      ASSERT_EQ(bitmap_byte(*f.screen, c, y), y < PICTURE_HEIGHT ? 255 : 0) << "column " << c << ", row " << y;
  }
  EXPECT_TRUE(preview_shows_screen(*f.screen, *f.preview, 0, 0, 0));
}
}  // namespace
