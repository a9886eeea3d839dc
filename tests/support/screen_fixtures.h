#pragma once
// Building blocks for tests of the screen encoding: working pictures made from
// functions or seeded noise, a screen and preview pair pre-filled with
// recognisable bytes, and comparisons that explain the first difference.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "image/image.h"
#include "dither/dither.h"
#include "screen/screen_image.h"
#include "reference/try_cell.h"

using Rgb8 = std::array<std::uint8_t, CHANNELS>;
using LinearTriple = std::array<std::int32_t, CHANNELS>;

// The same seed gives the same sequence with every standard library: the
// engine is fully specified and the range reduction is done here.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }
  // Uniform enough for test data, inclusive at both ends.
  std::int32_t between(std::int32_t lo, std::int32_t hi);

 private:
  std::mt19937 engine_;
};

using LinearFunction = std::function<std::int32_t(int x, int y, int channel)>;
using ByteFunction = std::function<std::uint8_t(int x, int y, int channel)>;

// A working picture of all 288 rows, value(x, y, channel) for every sample.
LinearImage linear_from(const LinearFunction& value);
LinearImage linear_constant(std::int32_t value);
// palette_linear[colour] in every pixel.
LinearImage linear_of_colour(int colour);
// Independent uniform samples in lo..hi over all 288 rows.
LinearImage linear_random(std::uint32_t seed, std::int32_t lo = 0, std::int32_t hi = LINEAR_MAX);
LinearImage linear_copy(const LinearImage& source);

// Double-wide pixels of red, green or blue, or split into red and green, on
// which red and green score alike: the search's work meets brd/aux ties, so
// a combination that swaps them cannot be skipped.
constexpr int SPLIT_RED = 2;
constexpr int SPLIT_GREEN = 5;
constexpr int SPLIT_BLUE = 6;
LinearImage split_pairs_picture(std::uint32_t seed);
// The same pairs as an input picture, 224 x 283 (its last rows are the
// black of the working picture anyway).
ImagePtr split_pairs_input(std::uint32_t seed);

// A 224 x 283 RGB input picture and the working picture that the run makes
// of it (rows 283-287 black).
ImagePtr picture_from(const ByteFunction& value);
ImagePtr picture_random(std::uint32_t seed);
// Smooth ramps: red across, green down, blue along the diagonal.
ImagePtr picture_gradient();
// The whole P6 file of an RGB picture, in the header the program writes.
std::string p6_file(const Image& picture);

// The seeded noise that the reference conversions pin and that the whole-run
// comparison of the fast search with the plain one draws.
constexpr std::uint32_t REFERENCE_NOISE_SEED = 601;
LinearImage linear_from_picture(const Image& picture);
LinearImage linear_from_bytes(const ByteFunction& value);

// White throughout, through the same linearisation as a run.
LinearImage white_picture();

// Flat blocks of random colours whose edges fall across cells.
LinearImage random_blocks_picture();

// A fresh 224 x 288 RGB preview, every byte = fill.
ImagePtr preview_new(std::uint8_t fill);
void fill_preview(Image& preview, std::uint8_t fill);
Rgb8 preview_pixel(const Image& preview, int x, int y);
Rgb8 rgb_of(int colour);

void fill_screen(ScreenImage& screen, std::uint8_t fill);
void set_colour_bytes(ScreenImage& screen, const std::function<std::uint8_t(int column, int cell_row)>& byte);
inline std::uint8_t bitmap_byte(const ScreenImage& screen, int column, int pixel_row) {
  return screen.bytes[bitmap_offset(column, pixel_row)];
}
inline std::uint8_t colour_byte(const ScreenImage& screen, int column, int cell_row) {
  return screen.bytes[colour_offset(column, cell_row)];
}

// The objects a drawing operation works on. The screen and the preview start
// filled with the given bytes, so untouched bytes stay recognisable.
struct ScreenFixture {
  ScreenImagePtr screen;
  ImagePtr preview;
  LinearImage picture;

  explicit ScreenFixture(LinearImage working_picture, std::uint8_t screen_fill = 0xA5,
                         std::uint8_t preview_fill = 0x5A);
};

ColumnCarry carry_filled(std::int32_t value);
ColumnCarry carry_random(SeededRandom& random, std::int32_t lo, std::int32_t hi);
ErrorRow error_row_filled(std::int32_t value);

// Every preview pixel of rows first_row..end_row-1 is the palette_rgb colour
// that decoding the screen gives.
testing::AssertionResult preview_shows_screen(const ScreenImage& screen, const Image& preview, int bck, int brd,
                                              int aux, int first_row = 0, int end_row = SCREEN_HEIGHT);
testing::AssertionResult same_screen(const ScreenImage& expected, const ScreenImage& actual);
testing::AssertionResult same_preview(const Image& expected, const Image& actual);
