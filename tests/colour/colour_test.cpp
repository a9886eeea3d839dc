// The display colours, the square law to linear light and the colour distance.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "colour/colour_distance.h"
#include "colour/linear_image.h"
#include "colour/palette.h"
#include "image/image.h"

namespace {

using Pixel = std::array<std::int32_t, 3>;

double distance(const Pixel& p, const Pixel& c) { return colour_distance(p.data(), c.data()); }

// 128 shows the rounding: 16384 x 257 / 255 is 16512.502, which must give 16513 where cutting off
// would give 16512.
TEST(Linearise, WorkedValues) {
  struct Case {
    int v;
    std::int32_t linear;
  } cases[] = {{0, 0}, {1, 1}, {2, 4}, {16, 258}, {128, 16513}, {254, 65022}, {255, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(linearise(c.v), c.linear);
  }
}

TEST(Linearise, NearestIntegerOfTheSquareLawForEveryByte) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    // The law is v^2 x 65535 / 255^2, which is v^2 x 257 / 255. Doubling both sides makes the
    // divisor 510, and adding half of it, 255, turns the integer division into rounding to
    // nearest: v = 16 gives 131839 / 510 = 258.
    EXPECT_EQ(linearise(v), (514 * v * v + 255) / 510);
  }
}

TEST(Palette, DisplayColoursInColourNumberOrder) {
  const std::uint8_t expected[16][3] = {
      {0, 0, 0},       {255, 255, 255}, {182, 31, 33},   {77, 240, 255},  {180, 63, 255},  {68, 226, 55},
      {26, 52, 255},   {220, 215, 27},  {202, 84, 0},    {233, 176, 114}, {231, 146, 147}, {154, 247, 253},
      {224, 159, 255}, {143, 228, 147}, {130, 144, 255}, {229, 222, 133},
  };
  for (int n = 0; n < 16; ++n)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(palette_rgb[n][c], expected[n][c]) << "colour " << n << " channel " << c;
}

TEST(Palette, LinearTableHoldsTheSquareLawOfEachChannel) {
  EXPECT_EQ(palette_linear[0], (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(palette_linear[1], (std::array<std::int32_t, 3>{65535, 65535, 65535}));
  // From the display colour (182, 31, 33): for instance 31 gives (514 x 961 + 255) / 510 = 969.
  EXPECT_EQ(palette_linear[2], (std::array<std::int32_t, 3>{33384, 969, 1098}));
  for (int n = 0; n < 16; ++n)
    for (int c = 0; c < 3; ++c) {
      const int v = palette_rgb[n][c];
      EXPECT_EQ(palette_linear[n][c], (514 * v * v + 255) / 510) << "colour " << n << " channel " << c;
    }
}

TEST(ColourDistance, SelfIsZero) {
  for (const Pixel& p : {Pixel{0, 0, 0}, Pixel{65535, 65535, 65535}, Pixel{1, 30000, 65534}})
    EXPECT_EQ(distance(p, p), 0.0);
  for (int n = 0; n < 16; ++n)
    EXPECT_EQ(colour_distance(palette_linear[n].data(), palette_linear[n].data()), 0.0) << "colour " << n;
}

// The weights add up to 1000, so the largest score is 1000 x 65535^2 = 4294836225000. That is a
// whole number far below 2^53, which a double holds exactly, so the tests can compare with
// EXPECT_EQ and need no tolerance.
TEST(ColourDistance, BlackToWhiteIsTheLargest) {
  const Pixel black{0, 0, 0};
  const Pixel white{65535, 65535, 65535};
  EXPECT_EQ(distance(black, white), 4294836225000.0);
  // Here red and blue fall while green rises. Differences summed with their signs would partly
  // cancel; squared, they reach the same maximum.
  EXPECT_EQ(distance(Pixel{65535, 0, 65535}, Pixel{0, 65535, 0}), 4294836225000.0);
  EXPECT_LT(distance(black, white), PIXEL_SCORE_BOUND);
  // The worst pair is two worst pixels, so its bound has to lie above twice the largest distance.
  EXPECT_LT(2 * distance(black, white), PAIR_SCORE_BOUND);
}

TEST(ColourDistance, UnitDifferencesGiveTheWeights) {
  struct Case {
    const char* label;
    Pixel p;
    double distance;
  } cases[] = {
      {"red", {1, 0, 0}, 299}, {"green", {0, 1, 0}, 587}, {"blue", {0, 0, 1}, 114}, {"all", {1, 1, 1}, 1000},
      // 299 + 587 x 4 + 114 x 9: each channel difference is squared on its own
      {"1, 2, 3", {1, 2, 3}, 3673},
  };
  const Pixel origin{0, 0, 0};
  const Pixel middle{30000, 30000, 30000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(distance(c.p, origin), c.distance);
    // The same differences again, but away from 0: {1, 2, 3} becomes {29999, 29998, 29997} and
    // must still score 3673, so the score depends on the difference and not on where the colours
    // lie.
    const Pixel below{middle[0] - c.p[0], middle[1] - c.p[1], middle[2] - c.p[2]};
    EXPECT_EQ(distance(below, middle), c.distance);  // a negative difference counts the same
  }
}

TEST(ColourDistance, IsSymmetric) {
  const Pixel pixels[] = {{0, 0, 0}, {65535, 0, 12345}, {1, 65534, 7}, {40000, 40001, 39999}};
  for (const Pixel& p : pixels)
    for (int n = 0; n < 16; ++n) {
      const Pixel c{palette_linear[n][0], palette_linear[n][1], palette_linear[n][2]};
      EXPECT_EQ(distance(p, c), distance(c, p)) << "colour " << n;
    }
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b)
      EXPECT_EQ(colour_distance(palette_linear[a].data(), palette_linear[b].data()),
                colour_distance(palette_linear[b].data(), palette_linear[a].data()));
}

// ---------------------------------------------------------------------------
// The working picture

TEST(LinearImage, HasTheScreenRowsAndTheNullEnd) {
  const LinearImage linear = linear_image_new();
  ASSERT_NE(linear, nullptr);
  // Writes both ends of each row: 224 pixels of 3 channels make 672 entries, so 671 is the last
  // valid index.
  for (int y = 0; y < 288; ++y) {
    ASSERT_NE(linear[y], nullptr) << "row " << y;
    linear[y][0] = 1;
    linear[y][671] = 2;
  }
  EXPECT_EQ(linear[288], nullptr);
}

// Pairs an input of 283 rows with a working picture of 288, so that rows 283 to 287 have no input
// row to come from. Both are 672 entries wide.
class LineariseImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = image_new(224, 283, KIND_RGB24);
    linear_ = linear_image_new();
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(linear_, nullptr);
    // Reached with both pointers set: a failed ASSERT leaves SetUp at once, and the test body is
    // then skipped.
    soil();
  }

  // Leftovers in the working picture must not survive the fill.
  void soil() {
    // The value is far above 65535, the largest linear value, so an entry the fill missed cannot
    // pass for a result.
    for (int y = 0; y < 288; ++y)
      for (int k = 0; k < 672; ++k) linear_[y][k] = 0x7f7f7f7f;
  }

  ImagePtr input_;
  LinearImage linear_;
};

TEST_F(LineariseImageTest, EachByteBecomesItsLinearValueInPlace) {
  // Bytes that differ between neighbouring channels and rows, so that a
  // shifted or reordered channel shows.
  for (int y = 0; y < 283; ++y)
    for (int k = 0; k < 672; ++k) input_->rows[y][k] = static_cast<unsigned char>((k * 5 + y * 3) % 256);
  linearise_image(*input_, linear_);
  for (int y = 0; y < 283; ++y)
    for (int k = 0; k < 672; ++k) {
      // Worked out again from the indices, not read back from the input: k = 2 in row 1 gives byte
      // 13, whose linear value is 87121 / 510 = 170.
      const int v = (k * 5 + y * 3) % 256;
      ASSERT_EQ(linear_[y][k], (514 * v * v + 255) / 510) << "row " << y << " index " << k;
    }
}

TEST_F(LineariseImageTest, RowsBelowThePictureAreBlackWhateverTheInput) {
  for (const int fill : {0, 1, 255}) {
    SCOPED_TRACE(fill);
    for (int y = 0; y < 283; ++y)
      for (int k = 0; k < 672; ++k) input_->rows[y][k] = static_cast<unsigned char>(fill);
    // Needed in each round: without it the black rows left by the round before would hide a fill
    // that skips them.
    soil();
    linearise_image(*input_, linear_);
    // Row 282 is the last one with input. Checking it beside row 283 pins the border from both
    // sides: with fill 255 it holds 65535 while the row below holds 0.
    EXPECT_EQ(linear_[282][0], linearise(fill));
    EXPECT_EQ(linear_[282][671], linearise(fill));
    for (int y = 283; y < 288; ++y)
      for (int k = 0; k < 672; ++k) ASSERT_EQ(linear_[y][k], 0) << "row " << y << " index " << k;
  }
}

}  // namespace
