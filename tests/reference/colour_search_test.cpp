#include "reference/colour_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "reference/try_cell.h"
#include "support/screen_fixtures.h"

namespace {

// Pictures from 8-bit inputs, through the same linearisation as a run, so
// that rows 283-287 are black: white_picture, and smooth ramps with a little noise: wide areas of similar colour, where both
// hires and multicolour cells win somewhere.
LinearImage varied_picture(std::uint32_t seed) {
  SeededRandom random(seed);
  return linear_from_bytes([&random](int x, int y, int ch) {
    const int ramp = ch == 0 ? x + y / 3 : ch == 1 ? y * 2 / 3 + (x % 56) : (x * 3 + y) % 256;
    const int value = ramp + random.between(-20, 20);
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  });
}

struct Colours {
  int bck, brd, aux;
};

double assign(ScreenFixture& f, const Colours& c) {
  return assign_cell_colours(*f.screen, *f.preview, f.picture, c.bck, c.brd, c.aux);
}

// Flat pictures whose every cell some colour byte matches exactly: the total
// is 0 and the lowest such colour byte wins each cell. The bottom cell row
// holds three picture rows (280-282) over five black ones.
TEST(AssignCellColours, FlatPicturesTakeTheLowestExactColourByte) {
  struct Case {
    const char* name;
    bool white;
    Colours colours;
    std::uint8_t colour_byte;         // cell rows 0-34
    std::uint8_t bottom_colour_byte;  // cell row 35
    std::uint8_t bitmap;              // pixel rows 0-279
    std::uint8_t bitmap_280_282;
    std::uint8_t bitmap_283_287;
  };
  const Case cases[] = {
      {"black under (0,0,0)", false, {0, 0, 0}, 0, 0, 0x00, 0x00, 0x00},
      {"black under bck red: character black", false, {2, 0, 0}, 0, 0, 0xFF, 0xFF, 0xFF},
      {"white under (0,0,0)", true, {0, 0, 0}, 1, 1, 0xFF, 0xFF, 0x00},
      {"white under bck white", true, {1, 0, 0}, 0, 0, 0x00, 0x00, 0xFF},
      // White over black needs brd white (01) and character black (10).
      {"white under bck red, brd white", true, {2, 1, 0}, 1, 8, 0xFF, 0x55, 0xAA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenFixture f(c.white ? white_picture() : linear_constant(0));
    EXPECT_EQ(assign(f, c.colours), 0.0);
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      for (int r = 0; r < SCREEN_ROWS; ++r)
        ASSERT_EQ(colour_byte(*f.screen, column, r), r < SCREEN_ROWS - 1 ? c.colour_byte : c.bottom_colour_byte)
            << "cell (" << column << ", " << r << ")";
      for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint8_t expected = y < 280 ? c.bitmap : y < 283 ? c.bitmap_280_282 : c.bitmap_283_287;
        ASSERT_EQ(bitmap_byte(*f.screen, column, y), expected) << "column " << column << ", row " << y;
      }
    }
    EXPECT_TRUE(preview_shows_screen(*f.screen, *f.preview, c.colours.bck, c.colours.brd, c.colours.aux));
  }
}

// The total is the sum of the commits' cell errors, added in column order,
// each cell taking the lowest colour byte of least trial error under the
// carry that the cells above it committed. The picture is busy enough that
// the total passes 2^53, where the order of adding shows in the rounding.
TEST(AssignCellColours, TotalIsTheColumnOrderSumOfTheBestCommits) {
  const Colours colours{6, 3, 10};
  ScreenFixture f(linear_from_picture(*picture_random(3)));
  const double total = assign(f, colours);
  ASSERT_GT(total, 9007199254740992.0);

  ScreenFixture scratch(linear_copy(f.picture));
  double sum = 0.0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    ColumnCarry carry = carry_filled(0);
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const int chosen = colour_byte(*f.screen, c, r);
      double least = 0;
      int lowest = -1;
      for (int m = 0; m < COLOUR_BYTE_COUNT; ++m) {
        const double e = try_cell(*scratch.screen, *scratch.preview, scratch.picture, carry, 8 * c, 8 * r, 1,
                                  colours.bck, m, colours.brd, colours.aux);
        if (lowest < 0 || e < least) {
          least = e;
          lowest = m;
        }
      }
      ASSERT_EQ(chosen, lowest) << "cell (" << c << ", " << r << ")";
      const double e = try_cell(*scratch.screen, *scratch.preview, scratch.picture, carry, 8 * c, 8 * r, 0,
                                colours.bck, chosen, colours.brd, colours.aux);
      ASSERT_EQ(e, least);
      sum += e;
    }
  }
  EXPECT_EQ(total, sum);
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r)
      scratch.screen->bytes[colour_offset(c, r)] = colour_byte(*f.screen, c, r);
  EXPECT_TRUE(same_screen(*scratch.screen, *f.screen));
  EXPECT_TRUE(same_preview(*scratch.preview, *f.preview));
}

TEST(AssignCellColours, StripsAreIndependent) {
  constexpr int CHANGED = 5;
  const Colours combinations[] = {{0, 0, 0}, {6, 3, 10}, {14, 7, 2}};
  const LinearImage base = linear_from_picture(*picture_random(8));
  const LinearImage other_noise = linear_random(9);
  const LinearImage changed = linear_from([&](int x, int y, int ch) {
    return x / CELL_SIZE == CHANGED && y < PICTURE_HEIGHT ? other_noise[y][3 * x + ch] : base[y][3 * x + ch];
  });
  for (const Colours& colours : combinations) {
    SCOPED_TRACE(testing::Message() << "bck " << colours.bck << " brd " << colours.brd << " aux " << colours.aux);
    ScreenFixture a(linear_copy(base));
    ScreenFixture b(linear_copy(changed));
    assign(a, colours);
    assign(b, colours);
    bool strip_differs = false;
    for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
      if (i / STRIP_BYTES == CHANGED)
        strip_differs = strip_differs || a.screen->bytes[i] != b.screen->bytes[i];
      else
        ASSERT_EQ(a.screen->bytes[i], b.screen->bytes[i])
            << "strip " << i / STRIP_BYTES << ", byte " << i % STRIP_BYTES;
    }
    EXPECT_TRUE(strip_differs) << "the change should show in its own strip";
  }
}

// After any run every colour byte is one of the 16 and the preview shows the
// screen it left; over these combinations both kinds of cell occur.
TEST(AssignCellColours, LeavesValidColourBytesAndAMatchingPreview) {
  const Colours combinations[] = {{0, 0, 0}, {6, 3, 10}, {1, 2, 8}, {15, 7, 15}, {9, 5, 0}};
  ScreenFixture f(varied_picture(21));
  int hires = 0;
  int multicolour = 0;
  for (const Colours& colours : combinations) {
    SCOPED_TRACE(testing::Message() << "bck " << colours.bck << " brd " << colours.brd << " aux " << colours.aux);
    assign(f, colours);
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      for (int r = 0; r < SCREEN_ROWS; ++r) {
        const int m = colour_byte(*f.screen, c, r);
        ASSERT_LE(m, 15) << "cell (" << c << ", " << r << ")";
        (m & MULTICOLOUR_BIT ? multicolour : hires) += 1;
      }
    EXPECT_TRUE(preview_shows_screen(*f.screen, *f.preview, colours.bck, colours.brd, colours.aux));
  }
  EXPECT_GT(hires, 0);
  EXPECT_GT(multicolour, 0);
}

}  // namespace
