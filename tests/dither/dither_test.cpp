#include "dither/dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_distance.h"
#include "colour/palette.h"
#include "reference/colour_search.h"
#include "screen/preview.h"
#include "support/screen_fixtures.h"

namespace {

constexpr std::int32_t MAX_SUM = 16 * 65535;  // the largest magnitude an entry can reach

struct Pixel {
  int x, y;
  LinearTriple value;
};

// Black except for the listed pixels.
LinearImage picture_with(const std::vector<Pixel>& pixels) {
  return linear_from([&pixels](int x, int y, int ch) {
    for (const Pixel& p : pixels)
      if (p.x == x && p.y == y) return p.value[ch];
    return 0;
  });
}

LinearTriple grey(std::int32_t v) { return {v, v, v}; }

LinearTriple times(std::int32_t weight, const LinearTriple& e) {
  return {weight * e[0], weight * e[1], weight * e[2]};
}

LinearTriple minus(const LinearTriple& a, const std::array<std::int32_t, CHANNELS>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A screen whose every cell has the same colour byte, with the two error rows
// of the pass.
struct Dither {
  ScreenFixture f;
  ErrorRow cur = error_row_filled(0);
  ErrorRow next = error_row_filled(0);
  int bck, brd, aux;

  Dither(LinearImage picture, std::uint8_t colour_byte, int bck_, int brd_, int aux_)
      : f(std::move(picture)), bck(bck_), brd(brd_), aux(aux_) {
    set_colour_bytes(*f.screen, [colour_byte](int, int) { return colour_byte; });
  }
  // The preview is the screen's picture, drawn from its bytes after the
  // dithering, as a conversion draws it; the tests read the chosen colours
  // from it.
  void cell(int x, int y, int dir) {
    dither_cell_row(*f.screen, f.picture, x, y, dir, cur, next, {bck, brd, aux});
    draw_preview(*f.screen, {bck, brd, aux}, *f.preview);
  }
  // The pass, returning what it wrote on the standard error stream.
  std::string pass(std::uint32_t height) {
    testing::internal::CaptureStderr();
    dither_pass(*f.screen, f.picture, cur, next, {bck, brd, aux}, height);
    draw_preview(*f.screen, {bck, brd, aux}, *f.preview);
    return testing::internal::GetCapturedStderr();
  }
  std::uint8_t bitmap(int x, int y) const { return bitmap_byte(*f.screen, x / CELL_SIZE, y); }
};

constexpr std::uint8_t WHITE_HIRES = 1;        // character colour white
constexpr std::uint8_t WHITE_MULTICOLOUR = 9;  // the same, multicolour

// Two greys of 30000 at the right end of line 0 and two at the left end of
// line 1. Under black and white the first grey met turns black and hands on
// enough to turn the second white, so the bitmap shows which one came first.
// A second pair across the boundary of cells 26 and 27 shows that the cells
// of line 0 are taken from the right too.
TEST(DitherPass, Line0RunsRightToLeftAndLine1LeftToRight) {
  Dither d(picture_with({{222, 0, grey(30000)},
                         {223, 0, grey(30000)},
                         {215, 0, grey(30000)},
                         {216, 0, grey(30000)},
                         {0, 1, grey(30000)},
                         {1, 1, grey(30000)}}),
           WHITE_HIRES, 0, 0, 0);
  EXPECT_EQ(d.pass(2), "Line 0 ...\nLine 1 ...\n");

  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    const std::uint8_t line0 = c == 27 ? 0x02 : c == 26 ? 0x01 : 0x00;  // pixels 222 and 215 white
    const std::uint8_t line1 = c == 0 ? 0x40 : 0x00;                    // pixel 1 white
    EXPECT_EQ(bitmap_byte(*d.f.screen, c, 0), line0) << "line 0, column " << c;
    EXPECT_EQ(bitmap_byte(*d.f.screen, c, 1), line1) << "line 1, column " << c;
  }
}

TEST(DitherPass, WritesOneProgressLinePerLineInOrder) {
  Dither d(linear_random(4), WHITE_MULTICOLOUR, 0, 2, 7);
  std::string expected;
  for (int y = 0; y < PICTURE_HEIGHT; ++y) expected += "Line " + std::to_string(y) + " ...\n";
  EXPECT_EQ(d.pass(PICTURE_HEIGHT), expected);
}

// After the search's drawing, the pass redraws rows 0-282 only, keeps every
// colour byte, and leaves a preview that shows the screen.
TEST(DitherPass, RedrawsThePictureLinesOnly) {
  const int bck = 6, brd = 3, aux = 10;
  Dither d(linear_from_picture(*picture_random(12)), 0, bck, brd, aux);
  assign_cell_colours(*d.f.screen, *d.f.preview, d.f.picture, bck, brd, aux);
  ScreenImagePtr before = screen_image_new();
  *before = *d.f.screen;
  ImagePtr preview_before = preview_new(0);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const Rgb8 p = preview_pixel(*d.f.preview, x, y);
      std::copy(p.begin(), p.end(), preview_before->rows[y] + CHANNELS * x);
    }
  d.pass(PICTURE_HEIGHT);

  bool redrawn = false;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    for (int r = 0; r < SCREEN_ROWS; ++r) ASSERT_EQ(colour_byte(*d.f.screen, c, r), colour_byte(*before, c, r));
    for (int y = PICTURE_HEIGHT; y < SCREEN_HEIGHT; ++y)
      ASSERT_EQ(bitmap_byte(*d.f.screen, c, y), bitmap_byte(*before, c, y)) << "column " << c << ", row " << y;
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
      redrawn = redrawn || bitmap_byte(*d.f.screen, c, y) != bitmap_byte(*before, c, y);
  }
  EXPECT_TRUE(redrawn) << "error diffusion should change some bitmap bytes of the search's drawing";
  for (int y = PICTURE_HEIGHT; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x)
      ASSERT_EQ(preview_pixel(*d.f.preview, x, y), preview_pixel(*preview_before, x, y));
  EXPECT_TRUE(preview_shows_screen(*d.f.screen, *d.f.preview, bck, brd, aux));
}

// One non-black pixel at the edge of the screen, with black neighbours that
// pass no error to it, in the first or the last cell of a line. Its error e
// is its own value; the shares that fall off the edge must land in the guard
// entry, and whatever a guard entry holds must change no decision.
TEST(DitherCellRow, EdgeSharesLandInTheGuardEntries) {
  struct Case {
    int x, dir;
    std::int32_t cur_weight, next_weight;  // multiples of e in the guard entries
  };
  const Case cases[] = {
      {0, +1, 0, 3},    // 3/16 of column 0 goes behind it, to entry 0
      {0, -1, 7, 1},    // column 0 is met last: 7/16 and 1/16 fall beyond it
      {216, +1, 7, 1},  // column 223 is met last
      {216, -1, 0, 3},  // column 223 is met first
  };
  const LinearTriple value = {20000, 10000, 5000};
  for (std::uint8_t colour_byte : {WHITE_HIRES, WHITE_MULTICOLOUR})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "x " << c.x << ", dir " << c.dir << ", colour byte " << int{colour_byte});
      const int edge = c.x == 0 ? 0 : SCREEN_WIDTH - 1;
      const int guard = c.x == 0 ? 0 : ERROR_ROW_ENTRIES - 1;
      const int y = 3;
      Dither clean(picture_with({{edge, y, value}}), colour_byte, 0, 0, 0);
      clean.cell(c.x, y, c.dir);
      EXPECT_EQ(clean.cur[guard], times(c.cur_weight, value));
      EXPECT_EQ(clean.next[guard], times(c.next_weight, value));
      EXPECT_EQ(preview_pixel(*clean.f.preview, edge, y), rgb_of(0));

      Dither poisoned(picture_with({{edge, y, value}}), colour_byte, 0, 0, 0);
      for (ErrorRow* row : {&poisoned.cur, &poisoned.next}) {
        (*row)[0] = grey(MAX_SUM);
        (*row)[ERROR_ROW_ENTRIES - 1] = grey(-MAX_SUM);
      }
      poisoned.cell(c.x, y, c.dir);
      EXPECT_EQ(poisoned.bitmap(c.x, y), clean.bitmap(c.x, y));
      for (int k = 0; k < CELL_SIZE; ++k)
        EXPECT_EQ(preview_pixel(*poisoned.f.preview, c.x + k, y), preview_pixel(*clean.f.preview, c.x + k, y));
      for (int i = 1; i < ERROR_ROW_ENTRIES - 1; ++i) {
        EXPECT_EQ(poisoned.cur[i], clean.cur[i]) << "entry " << i;
        EXPECT_EQ(poisoned.next[i], clean.next[i]) << "entry " << i;
      }
    }
}

// Impulse responses: one pixel (or one double-wide pixel) of the cell misses
// its colour by a known error and every other pixel is met exactly, so each
// entry of both rows holds a hand-computed sum of weight x error, and every
// other entry stays 0. Under bck black and character colour white (brd and
// aux black too, so they never win) the impulse turns black and its error is
// its own value. The pixel (or pair) after it in travel order receives its
// 7/16 share and is made to come out as exact white, so it spreads nothing;
// an impulse that is last in its cell hands that share to the next cell's
// entry instead.
//
// Hires, error E = (20000, 10000, 5000):
//   7E = (140000, 70000, 35000), read back as ((7E + 8) >> 4) = (8750, 4375,
//   2188) (35008 / 16 is exactly 2188), so the next pixel holds 65535 minus
//   that: (56785, 61160, 63347).
//   3E = (60000, 30000, 15000), 5E = (100000, 50000, 25000).
// Multicolour, e1 = E in the pair's first pixel, and (3000, 6000, 9000) in
// its second, which is corrected by (8750, 4375, 2188) to e2 = (11750, 10375,
// 11188):
//   7 e2 = (82250, 72625, 78316), read back as (5141, 4539, 4895), so the next
//   pair holds (60394, 60996, 60640) and white;
//   5 e2 + e1 = (58750 + 20000, 51875 + 10000, 55940 + 5000) = (78750, 61875, 60940);
//   3 e2 + 5 e1 = (35250 + 100000, 31125 + 50000, 33564 + 25000) = (135250, 81125, 58564);
//   3 e1 = (60000, 30000, 15000). The 7/16 share of e1 went into e2 and lands
//   in no row.
TEST(DitherCellRow, ImpulseSpreadsItsErrorWithTheFloydSteinbergWeights) {
  const LinearTriple E = {20000, 10000, 5000};
  const LinearTriple HIRES_NEXT_WHITE = {56785, 61160, 63347};
  const LinearTriple SECOND_OF_PAIR = {3000, 6000, 9000};
  const LinearTriple PAIR_NEXT_WHITE = {60394, 60996, 60640};
  const LinearTriple WHITE = grey(65535);
  struct Share {
    bool current_row;  // else the next row
    int column;        // of the pixel the entry belongs to
    LinearTriple sum;
  };
  struct Case {
    bool multicolour;
    int dir;
    int step;  // of the impulse in travel order: pixel 0-7 or pair 0-3
  };
  const Case cases[] = {
      {false, +1, 0}, {false, +1, 3}, {false, +1, 7}, {false, -1, 0}, {false, -1, 5}, {false, -1, 7},
      {true, +1, 0},  {true, +1, 1},  {true, +1, 3},  {true, -1, 0},  {true, -1, 2},  {true, -1, 3},
  };
  const int x = 80, y = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.multicolour ? "multicolour" : "hires") << ", dir " << c.dir
                                    << ", impulse at step " << c.step);
    std::vector<Pixel> pixels;
    std::vector<Share> shares;
    std::uint8_t bitmap = 0;
    const int last_step = c.multicolour ? 3 : 7;
    if (!c.multicolour) {
      const int k = c.dir > 0 ? c.step : 7 - c.step;
      const int p = x + k;
      pixels.push_back({p, y, E});
      if (c.step < last_step) {
        pixels.push_back({p + c.dir, y, HIRES_NEXT_WHITE});
        bitmap = static_cast<std::uint8_t>(1 << (7 - (k + c.dir)));
      }
      shares = {{true, p + c.dir, {140000, 70000, 35000}},
                {false, p - c.dir, {60000, 30000, 15000}},
                {false, p, {100000, 50000, 25000}},
                {false, p + c.dir, E}};
    } else {
      const int q = c.dir > 0 ? c.step : 3 - c.step;
      const int p1 = c.dir > 0 ? x + 2 * q : x + 2 * q + 1;
      const int p2 = p1 + c.dir;
      pixels.push_back({p1, y, E});
      pixels.push_back({p2, y, SECOND_OF_PAIR});
      if (c.step < last_step) {
        pixels.push_back({p2 + c.dir, y, PAIR_NEXT_WHITE});
        pixels.push_back({p2 + 2 * c.dir, y, WHITE});
        bitmap = static_cast<std::uint8_t>(0b10 << (6 - 2 * (q + c.dir)));
      }
      shares = {{true, p2 + c.dir, {82250, 72625, 78316}},
                {false, p2 + c.dir, {11750, 10375, 11188}},
                {false, p2, {78750, 61875, 60940}},
                {false, p1, {135250, 81125, 58564}},
                {false, p1 - c.dir, {60000, 30000, 15000}}};
    }
    Dither d(picture_with(pixels), c.multicolour ? WHITE_MULTICOLOUR : WHITE_HIRES, 0, 0, 0);
    d.cell(x, y, c.dir);

    EXPECT_EQ(d.bitmap(x, y), bitmap);
    ErrorRow cur = error_row_filled(0);
    ErrorRow next = error_row_filled(0);
    for (const Share& s : shares) (s.current_row ? cur : next)[s.column + 1] = s.sum;
    for (int i = 0; i < ERROR_ROW_ENTRIES; ++i) {
      EXPECT_EQ(d.cur[i], cur[i]) << "current row entry " << i;
      EXPECT_EQ(d.next[i], next[i]) << "next row entry " << i;
    }
  }
}

// Right to left, a multicolour cell starts with the pair (6, 7) and reads
// column x + 7 first. White in column x + 7 alone: taken first, white costs
// that pixel nothing and leaves column x + 6 at 0 (score 1000 x 65535^2),
// while black would push 7/16 of 65535 into it (score 1000 x (65535^2 +
// 28672^2)). So the pair is white, code 10 in bits 1-0, and every other pair
// black with no error.
TEST(DitherCellRow, RightToLeftMulticolourStartsWithTheRightmostPair) {
  const int x = 80, y = 2;
  Dither d(picture_with({{x + 7, y, grey(65535)}}), WHITE_MULTICOLOUR, 0, 0, 0);
  d.cell(x, y, -1);
  EXPECT_EQ(d.bitmap(x, y), 0x02);
  for (int k = 0; k < CELL_SIZE; ++k) EXPECT_EQ(preview_pixel(*d.f.preview, x + k, y), rgb_of(k >= 6 ? 1 : 0));

  // e1 = 0 for column x + 7; column x + 6 is corrected to 0 and misses white
  // by e2 = -65535, which it spreads as 7, 1, 5 and 3 sixteenths.
  ErrorRow cur = error_row_filled(0);
  ErrorRow next = error_row_filled(0);
  cur[x + 6] = grey(-7 * 65535);
  next[x + 6] = grey(-65535);
  next[x + 7] = grey(-5 * 65535);
  next[x + 8] = grey(-3 * 65535);
  for (int i = 0; i < ERROR_ROW_ENTRIES; ++i) {
    EXPECT_EQ(d.cur[i], cur[i]) << "current row entry " << i;
    EXPECT_EQ(d.next[i], next[i]) << "next row entry " << i;
  }
}

// The diffused sum is rounded as (sum + 8) >> 4, a floor: -8 -> 0, -9 -> -1,
// 7 -> 0, 8 -> +1. Black and white split at 32767.5, so a shift of one across
// 32767 / 32768 flips the choice. The first pixel of a left-to-right cell is
// the only one that feeds next[x] (3/16) and cur[x + 2] (7/16).
TEST(DitherCellRow, DiffusedSumsRoundHalfUpInSixteenths) {
  struct Case {
    std::int32_t picture, sum;
    bool white;
    std::int32_t error;
  };
  const Case cases[] = {
      {100, -8, false, 100},       {100, -9, false, 99},        {100, 7, false, 100},
      {100, 8, false, 101},        {32767, 7, false, 32767},    {32767, 8, true, 32768 - 65535},
      {32768, -8, true, -32767},   {32768, -9, false, 32767},
  };
  const int x = 64, y = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", sum " << c.sum);
    Dither d(picture_with({{x, y, grey(c.picture)}}), WHITE_HIRES, 0, 0, 0);
    d.cur[x + 1] = grey(c.sum);
    d.cell(x, y, +1);
    EXPECT_EQ(d.bitmap(x, y) >> 7, c.white ? 1 : 0);
    EXPECT_EQ(preview_pixel(*d.f.preview, x, y), rgb_of(c.white ? 1 : 0));
    EXPECT_EQ(d.next[x], grey(3 * c.error));
    EXPECT_EQ(d.cur[x + 2], grey(7 * c.error));
  }
}

// A corrected channel is clamped before it is scored and before its error is
// taken.
TEST(DitherCellRow, CorrectedValuesAreClampedBeforeScoring) {
  struct Case {
    const char* name;
    std::uint8_t colour_byte;
    LinearTriple picture, sum;
    int colour;  // the one chosen
  };
  const Case cases[] = {
      // Red is pushed to -4000, scored as 0: against black it has no error.
      {"below 0, black", WHITE_HIRES, {1000, 1000, 1000}, {-80000, 0, 0}, 0},
      // Red is pushed to 67000, scored as 65535: against white no error.
      {"above 65535, white", WHITE_HIRES, {65000, 65000, 65000}, {32000, 0, 0}, 1},
      // (0, 26000, 0) scores 396,812,000,000 against black and 388,561,263,637
      // against green; unclamped, red at -65535 would make black the nearer
      // (1,680,968,031,275 against 1,855,342,368,712).
      {"clamping decides", 5, {0, 26000, 0}, {-MAX_SUM, 0, 0}, 5},
  };
  const int x = 136, y = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dither d(picture_with({{x, y, c.picture}}), c.colour_byte, 0, 0, 0);
    d.cur[x + 1] = c.sum;
    d.cell(x, y, +1);
    EXPECT_EQ(preview_pixel(*d.f.preview, x, y), rgb_of(c.colour));
    EXPECT_EQ(d.bitmap(x, y) >> 7, c.colour == 0 ? 0 : 1);
    LinearTriple v;
    for (int ch = 0; ch < CHANNELS; ++ch) {
      const std::int32_t t = c.picture[ch] + ((c.sum[ch] + 8) >> 4);
      v[ch] = t < 0 ? 0 : t > 65535 ? 65535 : t;
    }
    const LinearTriple e = minus(v, palette_linear[c.colour]);
    EXPECT_EQ(d.next[x], times(3, e));
    EXPECT_EQ(d.cur[x + 2], times(7, e));
  }
}

// Over a whole pass of a noisy picture, codes that only a tie between equal
// colour numbers could give never appear.
TEST(DitherPass, EqualColourNumbersGoToTheEarlierCandidate) {
  {
    SCOPED_TRACE("hires, character colour = bck");
    Dither d(linear_random(31), 5, 5, 2, 9);
    d.pass(PICTURE_HEIGHT);
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      for (int y = 0; y < PICTURE_HEIGHT; ++y) ASSERT_EQ(bitmap_byte(*d.f.screen, c, y), 0);
    EXPECT_TRUE(preview_shows_screen(*d.f.screen, *d.f.preview, 5, 2, 9, 0, PICTURE_HEIGHT));
  }
  {
    SCOPED_TRACE("multicolour, character colour = brd and aux = bck");
    Dither d(linear_random(32), 8 | 3, 6, 3, 6);
    d.pass(PICTURE_HEIGHT);
    int codes[4] = {0, 0, 0, 0};
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int p = 0; p < 4; ++p) ++codes[(bitmap_byte(*d.f.screen, c, y) >> (2 * p)) & 3];
    EXPECT_EQ(codes[0b01], 0);
    EXPECT_EQ(codes[0b11], 0);
    EXPECT_GT(codes[0b00], 0);
    EXPECT_GT(codes[0b10], 0);
    EXPECT_TRUE(preview_shows_screen(*d.f.screen, *d.f.preview, 6, 3, 6, 0, PICTURE_HEIGHT));
  }
}

// Flat pictures of one display colour leave no error anywhere, so every pixel
// is exact and the tie rule alone picks the code.
TEST(DitherPass, FlatPictureOfADoubledColourTakesTheEarlierCode) {
  struct Case {
    const char* name;
    int painted;
    std::uint8_t bitmap;
  };
  const Case cases[] = {
      {"cyan, the character colour and brd: 10", 3, 0xAA},
      {"blue, bck and aux: 00", 6, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dither d(linear_of_colour(c.painted), 8 | 3, 6, 3, 6);
    d.pass(PICTURE_HEIGHT);
    for (int col = 0; col < SCREEN_COLUMNS; ++col)
      for (int y = 0; y < PICTURE_HEIGHT; ++y) ASSERT_EQ(bitmap_byte(*d.f.screen, col, y), c.bitmap);
  }
}

// The byte already in the screen must not show through: 0x0F is there, the
// row's left half is white and its right half black.
TEST(DitherCellRow, BitmapByteIsReplacedNotMerged) {
  struct Case {
    std::uint8_t colour_byte;
    std::uint8_t bitmap;
  };
  const Case cases[] = {{WHITE_HIRES, 0xF0}, {WHITE_MULTICOLOUR, 0xA0}};
  const int x = 24, y = 7;
  for (const Case& c : cases)
    for (int dir : {+1, -1}) {
      SCOPED_TRACE(testing::Message() << "colour byte " << int{c.colour_byte} << ", dir " << dir);
      Dither d(linear_from([](int px, int, int) { return px >= x && px < x + 4 ? 65535 : 0; }), c.colour_byte, 0,
               0, 0);
      d.f.screen->bytes[bitmap_offset(x / CELL_SIZE, y)] = 0x0F;
      d.cell(x, y, dir);
      EXPECT_EQ(d.bitmap(x, y), c.bitmap);
    }
}

// The 7/16 share of a cell's last pixel is the first pixel's of the next cell
// in travel order: two greys of 30000 across the boundary of cells 1 and 2.
// The first one met turns black and tips the second to white; dithered on its
// own, the second cell stays black.
TEST(DitherCellRow, LastPixelFeedsTheNextCellInTravelOrder) {
  const int y = 4;
  const LinearImage picture = picture_with({{15, y, grey(30000)}, {16, y, grey(30000)}});
  struct Case {
    int dir, first_x, second_x;
    std::uint8_t second_bitmap;
  };
  const Case cases[] = {{+1, 8, 16, 0x80}, {-1, 16, 8, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dir " << c.dir);
    Dither both(linear_copy(picture), WHITE_HIRES, 0, 0, 0);
    both.cell(c.first_x, y, c.dir);
    both.cell(c.second_x, y, c.dir);
    EXPECT_EQ(both.bitmap(c.first_x, y), 0x00);
    EXPECT_EQ(both.bitmap(c.second_x, y), c.second_bitmap);

    Dither alone(linear_copy(picture), WHITE_HIRES, 0, 0, 0);
    alone.cell(c.second_x, y, c.dir);
    EXPECT_EQ(alone.bitmap(c.second_x, y), 0x00);
  }
}

// bck black, character white, brd purple, aux yellow, left to right. Column
// x alone is nearest black; with the 7/16 share that each candidate leaves
// in column x + 1, the pair scores black 818,656,889,284, white
// 6,737,826,440,664, purple 756,075,181,503 and yellow 2,791,039,932,036, so
// purple (brd, code 01) wins. Scoring x + 1 without the share would keep
// black.
TEST(DitherCellRow, PairChoiceWeighsTheSecondPixelAsCorrected) {
  const int x = 48, y = 5;
  const int bck = 0, brd = 4, aux = 7;
  const LinearTriple first = {25000, 5000, 20000};
  const LinearTriple second = {30000, 5000, 10000};
  const int candidates[4] = {bck, 1, brd, aux};
  auto nearest = [&](const std::function<double(const std::int32_t*)>& score) {
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (score(palette_linear[candidates[i]].data()) < score(palette_linear[candidates[best]].data())) best = i;
    return best;
  };
  ASSERT_EQ(nearest([&](const std::int32_t* c) { return colour_distance(first.data(), c); }), 0);
  ASSERT_EQ(nearest([&](const std::int32_t* c) {
              return colour_distance(first.data(), c) + colour_distance(second.data(), c);
            }),
            0);

  Dither d(picture_with({{x, y, first}, {x + 1, y, second}}), WHITE_MULTICOLOUR, bck, brd, aux);
  d.cell(x, y, +1);
  EXPECT_EQ(d.bitmap(x, y) >> 6, 0b01);
  EXPECT_EQ(preview_pixel(*d.f.preview, x, y), rgb_of(brd));
  EXPECT_EQ(preview_pixel(*d.f.preview, x + 1, y), rgb_of(brd));
}

// A call reads and writes only entries x..x+9 of the two rows and its own
// bitmap byte: everything else is filled with sentinels that must survive.
TEST(DitherCellRow, TouchesOnlyItsWindow) {
  SeededRandom random(77);
  struct Case {
    int x, dir;
    std::uint8_t colour_byte;
  };
  const Case cases[] = {{0, +1, 2},   {0, -1, 10},   {104, +1, 14}, {104, -1, 7},
                        {216, +1, 11}, {216, -1, 3}, {56, -1, 15},  {160, +1, 0}};
  const LinearImage picture = linear_random(78);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << ", dir " << c.dir << ", colour byte " << int{c.colour_byte});
    const int y = random.between(0, PICTURE_HEIGHT - 1);
    const int column = c.x / CELL_SIZE;
    ScreenFixture f(linear_copy(picture));
    for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i) f.screen->bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    f.screen->bytes[colour_offset(column, y / CELL_SIZE)] = c.colour_byte;
    ErrorRow cur, next;
    for (auto* row : {&cur, &next})
      for (auto& entry : *row)
        for (auto& v : entry) v = random.between(-MAX_SUM / 4, MAX_SUM / 4);
    ScreenImagePtr screen_before = screen_image_new();
    *screen_before = *f.screen;
    const ErrorRow cur_before = cur;
    const ErrorRow next_before = next;

    dither_cell_row(*f.screen, f.picture, c.x, y, c.dir, cur, next, {5, 2, 13});

    for (int i = 0; i < ERROR_ROW_ENTRIES; ++i) {
      if (i >= c.x && i <= c.x + 9) continue;
      EXPECT_EQ(cur[i], cur_before[i]) << "current row entry " << i;
      EXPECT_EQ(next[i], next_before[i]) << "next row entry " << i;
    }
    const std::size_t own = bitmap_offset(column, y);
    for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i)
      if (static_cast<std::size_t>(i) != own) {
        ASSERT_EQ(f.screen->bytes[i], screen_before->bytes[i]) << "byte " << i;
      }
  }
}

}  // namespace

namespace {

// Cells held steady with the very bitmaps the pass would choose give, bit for
// bit, the pass's own screen and preview: a steady cell carries on the error
// it really makes, as a chosen one does. A steady cell with another bitmap
// is drawn as that bitmap says, and the cells after it differ.
TEST(DitherPass, SteadyCellsCarryTheErrorTheyMake) {
  const LinearImage picture = linear_from_picture(*picture_random(REFERENCE_NOISE_SEED));
  const int bck = 6, brd = 2, aux = 13;
  const auto fresh = [&] {
    auto f = std::make_unique<ScreenFixture>(linear_copy(picture));
    set_colour_bytes(*f->screen, [](int c, int r) { return static_cast<std::uint8_t>((c * 7 + r * 3) % 16); });
    return f;
  };
  const auto run = [&](ScreenFixture& f, const SteadyCells* steady) {
    ErrorRow cur{}, next{};
    dither_pass(*f.screen, f.picture, cur, next, {bck, brd, aux}, PICTURE_HEIGHT, ProgressSink{}, steady);
    draw_preview(*f.screen, {bck, brd, aux}, *f.preview);
  };
  std::unique_ptr<ScreenFixture> chosen = fresh();
  run(*chosen, nullptr);

  for (const int every : {1, 2, 7}) {
    SCOPED_TRACE(testing::Message() << "every " << every << " cells steady");
    SteadyCells steady{};
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      for (int r = 0; r < SCREEN_ROWS; ++r) steady.cell[c][r] = (c + SCREEN_COLUMNS * r) % every == 0;
    std::unique_ptr<ScreenFixture> again = fresh();
    std::copy(std::begin(chosen->screen->bytes), std::end(chosen->screen->bytes), std::begin(again->screen->bytes));
    run(*again, &steady);
    EXPECT_TRUE(same_screen(*chosen->screen, *again->screen));
    EXPECT_TRUE(same_preview(*chosen->preview, *again->preview));
  }

  // Cell (3, 4) held steady with its bits inverted: drawn so, and its error
  // reaches the cells dithered after it.
  std::unique_ptr<ScreenFixture> other = fresh();
  std::copy(std::begin(chosen->screen->bytes), std::end(chosen->screen->bytes), std::begin(other->screen->bytes));
  for (int y = 32; y < 40; ++y) other->screen->bytes[bitmap_offset(3, y)] ^= 0xFF;
  SteadyCells one{};
  one.cell[3][4] = true;
  run(*other, &one);
  for (int y = 32; y < 40; ++y)
    EXPECT_EQ(other->screen->bytes[bitmap_offset(3, y)], chosen->screen->bytes[bitmap_offset(3, y)] ^ 0xFF);
  EXPECT_TRUE(preview_shows_screen(*other->screen, *other->preview, bck, brd, aux, 0, PICTURE_HEIGHT));
  bool later_differs = false;
  for (int y = 40; y < PICTURE_HEIGHT && !later_differs; ++y)
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      if (other->screen->bytes[bitmap_offset(c, y)] != chosen->screen->bytes[bitmap_offset(c, y)]) later_differs = true;
  EXPECT_TRUE(later_differs) << "the steady cell's error went nowhere";
}

}  // namespace
