#include "reference/try_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "colour/palette.h"
#include "support/screen_fixtures.h"

namespace {

constexpr int TRIAL = 1;
constexpr int COMMIT = 0;
constexpr std::int32_t BLACK = 0;      // palette_linear[0] in every channel
constexpr std::int32_t WHITE = 65535;  // palette_linear[1] in every channel

// A cell placed away from the origin, so that offset slips show.
constexpr int CELL_X = 40;   // column strip 5
constexpr int CELL_Y = 80;   // cell row 10
constexpr int CELL_COLUMN = CELL_X / CELL_SIZE;

// A working picture that is `value(k, r, channel)` inside the test cell (k, r
// its column and row) and black elsewhere.
LinearImage cell_picture(const std::function<std::int32_t(int k, int r, int ch)>& value) {
  return linear_from([&value](int x, int y, int ch) {
    const int k = x - CELL_X;
    const int r = y - CELL_Y;
    if (k < 0 || k >= CELL_SIZE || r < 0 || r >= CELL_SIZE) return 0;
    return value(k, r, ch);
  });
}

std::array<std::uint8_t, CELL_SIZE> cell_bitmap(const ScreenImage& screen) {
  std::array<std::uint8_t, CELL_SIZE> bytes;
  for (int r = 0; r < CELL_SIZE; ++r) bytes[r] = bitmap_byte(screen, CELL_COLUMN, CELL_Y + r);
  return bytes;
}

ColumnCarry carry_by_column(const std::function<std::int32_t(int k, int ch)>& value) {
  ColumnCarry carry;
  for (int k = 0; k < CELL_SIZE; ++k)
    for (int ch = 0; ch < CHANNELS; ++ch) carry[k][ch] = value(k, ch);
  return carry;
}

double run(ScreenFixture& f, ColumnCarry& carry, int trial, int bck, int colour_byte, int brd, int aux) {
  return try_cell(*f.screen, *f.preview, f.picture, carry, CELL_X, CELL_Y, trial, bck, colour_byte, brd, aux);
}

// The carry of the first worked example after each of rows 0 to 7: a grey of
// 30000 under black and white alternates between the two and hands the whole
// error down.
constexpr std::int32_t GREY_CARRY[CELL_SIZE] = {30000, -5535, 24465, -11070, 18930, -16605, 13395, -22140};

TEST(TryCellWorkedExample, VerticalCarryOfAGreyCell) {
  ScreenFixture f(cell_picture([](int, int, int) { return 30000; }));
  ColumnCarry carry = carry_filled(0);
  const double error = run(f, carry, COMMIT, 0, 1, 0, 0);

  EXPECT_EQ(error, 23643151200000.0);
  const std::array<std::uint8_t, CELL_SIZE> expected_bitmap = {0, 255, 0, 255, 0, 255, 0, 255};
  EXPECT_EQ(cell_bitmap(*f.screen), expected_bitmap);
  EXPECT_EQ(carry, carry_filled(-22140));
  for (int r = 0; r < CELL_SIZE; ++r)
    for (int k = 0; k < CELL_SIZE; ++k)
      EXPECT_EQ(preview_pixel(*f.preview, CELL_X + k, CELL_Y + r), rgb_of(r % 2)) << "k=" << k << " r=" << r;
}

// The carry after row r is what a commit leaves when only the last r + 1 rows
// of the cell hold the grey: the black rows above match bck exactly and carry
// nothing into them.
TEST(TryCellWorkedExample, CarryAfterEachRowOfTheGreyCell) {
  double squares = 0;
  for (int r = 0; r < CELL_SIZE; ++r) {
    SCOPED_TRACE(testing::Message() << "after row " << r);
    const int first_grey = CELL_SIZE - 1 - r;
    ScreenFixture f(cell_picture([first_grey](int, int row, int) { return row >= first_grey ? 30000 : 0; }));
    ColumnCarry carry = carry_filled(0);
    const double error = run(f, carry, COMMIT, 0, 1, 0, 0);

    EXPECT_EQ(carry, carry_filled(GREY_CARRY[r]));
    // Each pixel's distance is 1000 x its error squared, the error being the
    // carry it hands down.
    squares += static_cast<double>(GREY_CARRY[r]) * GREY_CARRY[r];
    EXPECT_EQ(error, 8 * 1000 * squares);
    const auto bitmap = cell_bitmap(*f.screen);
    for (int row = 0; row < CELL_SIZE; ++row) {
      const int grey_row = row - first_grey;
      const std::uint8_t expected = grey_row >= 0 && grey_row % 2 == 1 ? 255 : 0;
      EXPECT_EQ(bitmap[row], expected) << "row " << row;
    }
  }
}

TEST(TryCellWorkedExample, TargetsAreClampedBeforeScoring) {
  // Columns 0-3 hold 65000 with a carry of +1000, columns 4-7 hold 100 with a
  // carry of -500; bck is white and the character colour black.
  ScreenFixture f(cell_picture([](int k, int, int) { return k < 4 ? 65000 : 100; }));
  ColumnCarry carry = carry_by_column([](int k, int) { return k < 4 ? 1000 : -500; });
  const double error = run(f, carry, COMMIT, 1, 0, 0, 0);

  EXPECT_EQ(error, 165886000000.0);
  const std::array<std::uint8_t, CELL_SIZE> all_0f = {15, 15, 15, 15, 15, 15, 15, 15};
  EXPECT_EQ(cell_bitmap(*f.screen), all_0f);
  EXPECT_EQ(carry, carry_by_column([](int k, int) { return k < 4 ? -3745 : 700; }));
}

TEST(TryCellWorkedExample, RowZeroTargetsAreExactlyWhiteAndBlack) {
  // Row 0 as in the clamping example, rows 1-7 exactly white and black: only
  // if row 0's targets clamp to 65535 and 0 does the cell score 0 and carry
  // nothing out.
  ScreenFixture f(cell_picture([](int k, int r, int) {
    if (r == 0) return k < 4 ? 65000 : 100;
    return k < 4 ? WHITE : BLACK;
  }));
  ColumnCarry carry = carry_by_column([](int k, int) { return k < 4 ? 1000 : -500; });
  EXPECT_EQ(run(f, carry, COMMIT, 1, 0, 0, 0), 0.0);
  EXPECT_EQ(carry, carry_filled(0));
}

TEST(TryCellWorkedExample, DoubleWidePixelKeepsSeparateColumnCarries) {
  // Colour byte 9: multicolour, character colour white; bck = brd = 0 and
  // aux = 1. Each pair is black on the left and white on the right, so black
  // and white score alike and bck wins the tie.
  ScreenFixture f(cell_picture([](int k, int, int) { return k % 2 == 0 ? BLACK : WHITE; }));
  ColumnCarry carry = carry_filled(0);
  const double error = run(f, carry, COMMIT, 0, 9, 0, 1);

  EXPECT_EQ(error, 137434759200000.0);
  EXPECT_EQ(error, 32 * 4294836225000.0);
  const std::array<std::uint8_t, CELL_SIZE> zeros{};
  EXPECT_EQ(cell_bitmap(*f.screen), zeros);
  EXPECT_EQ(carry, carry_by_column([](int k, int) { return k % 2 == 0 ? 0 : 65535; }));
  for (int r = 0; r < CELL_SIZE; ++r)
    for (int k = 0; k < CELL_SIZE; ++k) EXPECT_EQ(preview_pixel(*f.preview, CELL_X + k, CELL_Y + r), rgb_of(0));
}

// A cell painted in one display colour, drawn under colours where two
// candidates share that colour number: the earlier candidate must win.
TEST(TryCellTies, EqualColourNumbersGoToTheEarlierCandidate) {
  struct Case {
    const char* name;
    int painted;
    int bck, colour_byte, brd, aux;
    std::uint8_t bitmap;
  };
  const Case cases[] = {
      {"multicolour, character colour = brd: code 10", 2, 0, 8 | 2, 2, 1, 0xAA},
      {"multicolour, aux = bck: code 00", 3, 3, 8 | 5, 2, 3, 0x00},
      {"hires, character colour = bck: bit 0", 5, 5, 5, 0, 0, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f(linear_of_colour(c.painted));
    ColumnCarry carry = carry_filled(0);
    EXPECT_EQ(run(f, carry, COMMIT, c.bck, c.colour_byte, c.brd, c.aux), 0.0);
    for (std::uint8_t byte : cell_bitmap(*f.screen)) EXPECT_EQ(byte, c.bitmap);
  }
}

// On any picture and carry, a code that only a tie could produce never
// appears.
TEST(TryCellTies, RandomCellsNeverUseTheLaterOfTwoEqualCandidates) {
  SeededRandom random(7);
  for (int seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ScreenFixture f(linear_random(100 + seed));
    const ColumnCarry start = carry_random(random, -65535, 65535);
    const int a = random.between(0, 15);
    const int b = random.between(0, 15);
    const int character = seed % 8;

    ColumnCarry carry = start;
    run(f, carry, TRIAL, a, 8 | character, character, b);  // brd = character colour
    for (std::uint8_t byte : cell_bitmap(*f.screen))
      for (int p = 0; p < 4; ++p) EXPECT_NE((byte >> (2 * p)) & 3, 0b01) << "byte " << int{byte};

    run(f, carry, TRIAL, a, 8 | character, b % 8, a);  // aux = bck
    for (std::uint8_t byte : cell_bitmap(*f.screen))
      for (int p = 0; p < 4; ++p) EXPECT_NE((byte >> (2 * p)) & 3, 0b11) << "byte " << int{byte};

    run(f, carry, TRIAL, character, character, a % 8, b);  // hires, character colour = bck
    for (std::uint8_t byte : cell_bitmap(*f.screen)) EXPECT_EQ(byte, 0);
    EXPECT_EQ(carry, start);
  }
}

TEST(TryCell, CellOfTheBackgroundColourCostsNothing) {
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    ScreenFixture f(linear_of_colour(bck));
    for (int colour_byte = 0; colour_byte < COLOUR_BYTE_COUNT; ++colour_byte) {
      SCOPED_TRACE(testing::Message() << "bck " << bck << ", colour byte " << colour_byte);
      ColumnCarry carry = carry_filled(0);
      EXPECT_EQ(run(f, carry, COMMIT, bck, colour_byte, (bck + 3) % 8, 15 - bck), 0.0);
      const std::array<std::uint8_t, CELL_SIZE> zeros{};
      EXPECT_EQ(cell_bitmap(*f.screen), zeros);
      EXPECT_EQ(carry, carry_filled(0));
    }
  }
}

// Runs one call on a screen and preview filled with the given bytes.
struct Drawing {
  double error;
  ColumnCarry carry;
  ScreenImagePtr screen;
  ImagePtr preview;
};

Drawing draw(const LinearImage& picture, const ColumnCarry& start, int trial, int bck, int colour_byte, int brd,
             int aux, std::uint8_t fill) {
  ScreenFixture f(linear_copy(picture), fill, fill);
  ColumnCarry carry = start;
  const double error = run(f, carry, trial, bck, colour_byte, brd, aux);
  return {error, carry, std::move(f.screen), std::move(f.preview)};
}

// Trial values 1 and 2 both only score, a commit also hands on the carry; all
// three draw the same cell, and draw it whole whatever the screen held before
// (two different fills end alike), touching nothing outside the cell.
TEST(TryCell, TrialAndCommitDrawAlike) {
  SeededRandom random(11);
  const LinearImage picture = linear_random(5);
  struct Colours {
    int bck, brd, aux;
  };
  const Colours combinations[] = {{0, 0, 0}, {6, 3, 10}, {15, 7, 1}};
  for (const Colours& colours : combinations)
    for (int colour_byte = 0; colour_byte < COLOUR_BYTE_COUNT; ++colour_byte) {
      SCOPED_TRACE(testing::Message() << "bck " << colours.bck << " brd " << colours.brd << " aux " << colours.aux
                                      << ", colour byte " << colour_byte);
      const ColumnCarry start = carry_random(random, -30000, 30000);
      const Drawing commit = draw(picture, start, COMMIT, colours.bck, colour_byte, colours.brd, colours.aux, 0x11);
      for (int trial : {1, 2}) {
        for (std::uint8_t fill : {0x11, 0xEE}) {
          const Drawing d = draw(picture, start, trial, colours.bck, colour_byte, colours.brd, colours.aux, fill);
          EXPECT_EQ(d.error, commit.error);
          EXPECT_EQ(d.carry, start);
          for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
            const bool in_cell = i / STRIP_BYTES == CELL_COLUMN && i % STRIP_BYTES >= CELL_Y &&
                                 i % STRIP_BYTES < CELL_Y + CELL_SIZE;
            ASSERT_EQ(d.screen->bytes[i], in_cell ? commit.screen->bytes[i] : fill) << "screen byte " << i;
          }
          for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
              const bool in_cell = x >= CELL_X && x < CELL_X + CELL_SIZE && y >= CELL_Y && y < CELL_Y + CELL_SIZE;
              const Rgb8 untouched = {fill, fill, fill};
              ASSERT_EQ(preview_pixel(*d.preview, x, y),
                        in_cell ? preview_pixel(*commit.preview, x, y) : untouched)
                  << "preview pixel (" << x << ", " << y << ")";
            }
        }
      }
    }
}

// Whatever the picture and carry, the preview shows what the bitmap bytes
// mean under the colour byte, so both pixels of a double-wide pixel agree.
TEST(TryCell, PreviewShowsTheBitmap) {
  SeededRandom random(23);
  for (int round = 0; round < 4; ++round) {
    ScreenFixture f(linear_random(40 + round));
    const int bck = random.between(0, 15);
    const int brd = random.between(0, 7);
    const int aux = random.between(0, 15);
    for (int colour_byte = 0; colour_byte < COLOUR_BYTE_COUNT; ++colour_byte) {
      SCOPED_TRACE(testing::Message() << "bck " << bck << " brd " << brd << " aux " << aux << ", colour byte "
                                      << colour_byte);
      ColumnCarry carry = carry_random(random, -65535, 65535);
      run(f, carry, TRIAL, bck, colour_byte, brd, aux);
      f.screen->bytes[colour_offset(CELL_COLUMN, CELL_Y / CELL_SIZE)] = static_cast<std::uint8_t>(colour_byte);
      for (int r = 0; r < CELL_SIZE; ++r)
        for (int k = 0; k < CELL_SIZE; ++k) {
          const int x = CELL_X + k;
          const int y = CELL_Y + r;
          ASSERT_EQ(preview_pixel(*f.preview, x, y), rgb_of(decode_screen_pixel(*f.screen, x, y, {bck, brd, aux})))
              << "pixel (" << x << ", " << y << ")";
          if ((colour_byte & MULTICOLOUR_BIT) != 0 && k % 2 == 1) {
            ASSERT_EQ(preview_pixel(*f.preview, x, y), preview_pixel(*f.preview, x - 1, y));
          }
        }
    }
  }
}

// The carry that a commit leaves is the one the cell below starts from: the
// grey cell's -22140 turns the grey 30000 of row 8 into 7860, and the rows
// below follow from there (37860, 2325, 32325, 62325, 26790, 56790, 21255).
TEST(TryCell, CommitHandsItsCarryToTheCellBelow) {
  ScreenFixture f(linear_constant(30000));
  ColumnCarry carry = carry_filled(0);
  try_cell(*f.screen, *f.preview, f.picture, carry, 0, 0, COMMIT, 0, 1, 0, 0);
  ASSERT_EQ(carry, carry_filled(-22140));
  try_cell(*f.screen, *f.preview, f.picture, carry, 0, 8, COMMIT, 0, 1, 0, 0);
  const std::uint8_t expected[CELL_SIZE] = {0, 255, 0, 0, 255, 0, 255, 0};
  for (int r = 0; r < CELL_SIZE; ++r) EXPECT_EQ(bitmap_byte(*f.screen, 0, 8 + r), expected[r]) << "row " << 8 + r;
  EXPECT_EQ(carry, carry_filled(21255));
}

}  // namespace
