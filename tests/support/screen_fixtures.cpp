/*
 * Makes the pictures, screens and carry buffers that tests share, and compares results. Working
 * pictures are filled through linear_from and byte pictures through picture_from; both ask a
 * function for one sample at a time, by row, then column, then channel, so a seeded generator
 * repeats the same picture. When an allocation yields nothing, the picture makers pass the empty
 * result on for the caller to check. The comparisons stop at the first difference and name its
 * place.
 */
#include "support/screen_fixtures.h"

#include <cstring>
#include <vector>
#include <sstream>
#include <utility>

#include "colour/palette.h"

std::int32_t SeededRandom::between(std::int32_t lo, std::int32_t hi) {
  // Both ends are included: between(-3, 3) has span 7 and gives -3 to 3. The 64-bit arithmetic
  // holds even the full 32-bit range, whose span is 2^32. lo must not exceed hi, as a span of 0
  // would divide by zero.
  const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{hi} - lo) + 1;
  return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(next() % span));
}


LinearImage linear_from(const LinearFunction& value) {
  LinearImage linear = linear_image_new();
  if (!linear) return linear;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x)
      for (int ch = 0; ch < CHANNELS; ++ch) linear[y][CHANNELS * x + ch] = value(x, y, ch);
  return linear;
}

LinearImage linear_constant(std::int32_t value) {
  return linear_from([value](int, int, int) { return value; });
}

// The colour indexes the palette unchecked, so it must be a valid colour number.
LinearImage linear_of_colour(int colour) {
  return linear_from([colour](int, int, int ch) { return palette_linear[colour][ch]; });
}

LinearImage linear_random(std::uint32_t seed, std::int32_t lo, std::int32_t hi) {
  SeededRandom random(seed);
  // The generator is captured by reference, so a single sequence runs on through the whole
  // picture.
  return linear_from([&random, lo, hi](int, int, int) { return random.between(lo, hi); });
}

LinearImage linear_copy(const LinearImage& source) {
  // Reads the source unchecked, so it must hold a picture.
  return linear_from([&source](int x, int y, int ch) { return source[y][CHANNELS * x + ch]; });
}

namespace {

// The colour of every pixel of the split-pairs picture, row by row.
std::vector<int> split_pairs_colours(std::uint32_t seed) {
  SeededRandom random(seed);
  // Pairs are laid end to end through the rows, so the width must be even for both pixels of a
  // pair to share a row.
  const std::size_t pairs = static_cast<std::size_t>(SCREEN_WIDTH / 2) * SCREEN_HEIGHT;
  std::vector<int> colour(pairs * 2);
  for (std::size_t i = 0; i < pairs; ++i) {
    const int kind = random.between(0, 3);
    // Kinds 0 to 2 give both pixels one colour; kind 3 puts red on the left and green on the
    // right.
    colour[2 * i] = kind == 0 ? SPLIT_RED : kind == 1 ? SPLIT_GREEN : kind == 2 ? SPLIT_BLUE : SPLIT_RED;
    colour[2 * i + 1] = kind == 0 ? SPLIT_RED : kind == 1 ? SPLIT_GREEN : kind == 2 ? SPLIT_BLUE : SPLIT_GREEN;
  }
  return colour;
}

}  // namespace

LinearImage split_pairs_picture(std::uint32_t seed) {
  const std::vector<int> colour = split_pairs_colours(seed);
  return linear_from([&](int x, int y, int ch) {
    return palette_linear[colour[static_cast<std::size_t>(y) * SCREEN_WIDTH + x]][ch];
  });
}

ImagePtr split_pairs_input(std::uint32_t seed) {
  const std::vector<int> colour = split_pairs_colours(seed);
  return picture_from([&](int x, int y, int ch) {
    // The row stride is the screen's, as in split_pairs_picture, so with the same seed pixel (x,
    // y) has the same colour in both, here as display bytes instead of linear values.
    return palette_rgb[colour[static_cast<std::size_t>(y) * SCREEN_WIDTH + x]][ch];
  });
}

ImagePtr picture_from(const ByteFunction& value) {
  ImagePtr picture = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!picture) return picture;
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x)
      for (int ch = 0; ch < CHANNELS; ++ch) picture->rows[y][CHANNELS * x + ch] = value(x, y, ch);
  return picture;
}

ImagePtr picture_random(std::uint32_t seed) {
  SeededRandom random(seed);
  return picture_from([&random](int, int, int) { return static_cast<std::uint8_t>(random.next() & 0xFF); });
}

ImagePtr picture_gradient() {
  return picture_from([](int x, int y, int ch) {
    // The first channel grows to the right, the second downwards and the third along both.
    // Dividing by the largest coordinate makes the far edge exactly 255: at width 224, x = 223
    // gives 223 * 255 / 223.
    const int value = ch == 0   ? x * 255 / (PICTURE_WIDTH - 1)
                      : ch == 1 ? y * 255 / (PICTURE_HEIGHT - 1)
                                : (x + y) * 255 / (PICTURE_WIDTH + PICTURE_HEIGHT - 2);
    return static_cast<std::uint8_t>(value);
  });
}

std::string p6_file(const Image& picture) {
  std::string file = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  // Appended row by row through the row pointers, so the rows need not lie back to back in memory.
  for (std::uint32_t y = 0; y < picture.height; ++y)
    file.append(reinterpret_cast<const char*>(picture.rows[y]), static_cast<std::size_t>(picture.width) * CHANNELS);
  return file;
}

LinearImage linear_from_picture(const Image& picture) {
  LinearImage linear = linear_image_new();
  if (linear) linearise_image(picture, linear);
  return linear;
}

LinearImage linear_from_bytes(const ByteFunction& value) {
  ImagePtr picture = picture_from(value);
  // A picture that could not be made is caught here, before it is dereferenced.
  if (!picture) return LinearImage();
  return linear_from_picture(*picture);
}

ImagePtr preview_new(std::uint8_t fill) {
  ImagePtr preview = image_new(SCREEN_WIDTH, SCREEN_HEIGHT, KIND_RGB24);
  if (preview) fill_preview(*preview, fill);
  return preview;
}

void fill_preview(Image& preview, std::uint8_t fill) {
  for (std::uint32_t y = 0; y < preview.height; ++y)
    std::memset(preview.rows[y], fill, static_cast<std::size_t>(preview.width) * CHANNELS);
}

Rgb8 preview_pixel(const Image& preview, int x, int y) {
  const unsigned char* pixel = preview.rows[y] + CHANNELS * x;
  return {pixel[0], pixel[1], pixel[2]};
}

Rgb8 rgb_of(int colour) { return palette_rgb[colour]; }

void fill_screen(ScreenImage& screen, std::uint8_t fill) { std::memset(screen.bytes, fill, sizeof screen.bytes); }

void set_colour_bytes(ScreenImage& screen, const std::function<std::uint8_t(int column, int cell_row)>& byte) {
  // The function is called column by column, which matters if it keeps state such as a random
  // generator.
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) screen.bytes[colour_offset(c, r)] = byte(c, r);
}

ScreenFixture::ScreenFixture(LinearImage working_picture, std::uint8_t screen_fill, std::uint8_t preview_fill)
    : screen(screen_image_new()), preview(preview_new(preview_fill)), picture(std::move(working_picture)) {
  // The preview needs no such test here, as preview_new fills it only when it exists.
  if (screen) fill_screen(*screen, screen_fill);
}

ColumnCarry carry_filled(std::int32_t value) {
  ColumnCarry carry;
  for (auto& entry : carry) entry.fill(value);
  return carry;
}

ColumnCarry carry_random(SeededRandom& random, std::int32_t lo, std::int32_t hi) {
  ColumnCarry carry;
  for (auto& entry : carry)
    for (auto& value : entry) value = random.between(lo, hi);
  return carry;
}

ErrorRow error_row_filled(std::int32_t value) {
  ErrorRow row;
  for (auto& entry : row) entry.fill(value);
  return row;
}

namespace {

// The int conversions print the channels as numbers; streamed as they are, the bytes would come
// out as characters.
std::string describe(const Rgb8& rgb) {
  std::ostringstream text;
  text << '(' << int{rgb[0]} << ", " << int{rgb[1]} << ", " << int{rgb[2]} << ')';
  return text.str();
}

}  // namespace

testing::AssertionResult preview_shows_screen(const ScreenImage& screen, const Image& preview, int bck, int brd,
                                              int aux, int first_row, int end_row) {
  // end_row itself is not checked, so a strip of rows can be tested alone, and an empty range
  // succeeds. bck, brd and aux must be the colours the screen was made with, or the decoded pixels
  // mean nothing.
  for (int y = first_row; y < end_row; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const int colour = decode_screen_pixel(screen, x, y, {bck, brd, aux});
      const Rgb8 shown = preview_pixel(preview, x, y);
      if (shown != rgb_of(colour))
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") decodes to colour " << colour
                                           << " " << describe(rgb_of(colour)) << " but the preview shows "
                                           << describe(shown);
    }
  return testing::AssertionSuccess();
}

testing::AssertionResult same_screen(const ScreenImage& expected, const ScreenImage& actual) {
  for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i)
    if (expected.bytes[i] != actual.bytes[i]) {
      // The bytes lie strip by strip, one strip to a column: first SCREEN_HEIGHT bitmap bytes,
      // then the column's colour bytes. Index 2 * STRIP_BYTES + SCREEN_HEIGHT + 5 is therefore the
      // colour byte of cell (2, 5).
      const int column = i / STRIP_BYTES;
      const int within = i % STRIP_BYTES;
      auto failure = testing::AssertionFailure();
      if (within < SCREEN_HEIGHT)
        failure << "bitmap byte of column " << column << ", pixel row " << within;
      else
        failure << "colour byte of cell (" << column << ", " << within - SCREEN_HEIGHT << ")";
      return failure << ": expected " << int{expected.bytes[i]} << ", got " << int{actual.bytes[i]};
    }
  return testing::AssertionSuccess();
}

testing::AssertionResult same_preview(const Image& expected, const Image& actual) {
  // Sizes are compared first, because the loops below use the expected picture's bounds to read
  // both.
  if (expected.width != actual.width || expected.height != actual.height)
    return testing::AssertionFailure() << "sizes differ";
  for (std::uint32_t y = 0; y < expected.height; ++y)
    for (std::uint32_t x = 0; x < expected.width; ++x) {
      const Rgb8 e = preview_pixel(expected, static_cast<int>(x), static_cast<int>(y));
      const Rgb8 a = preview_pixel(actual, static_cast<int>(x), static_cast<int>(y));
      if (e != a)
        return testing::AssertionFailure() << "preview pixel (" << x << ", " << y << "): expected " << describe(e)
                                           << ", got " << describe(a);
    }
  return testing::AssertionSuccess();
}

LinearImage random_blocks_picture() {
  SeededRandom random(4242);
  return linear_from_bytes([&](int x, int y, int ch) {
    // All pixels of a 13 x 11 block share this number, which differs by 7 from channel to channel.
    const std::uint32_t block = static_cast<std::uint32_t>((x / 13) * 97 + (y / 11) * 31 + ch * 7);
    // The product wraps at 32 bits and its top byte becomes the block's level: the first block has
    // numbers 0, 7 and 14 and so levels 0, 83 and 167. The generator then moves each sample by up
    // to 3.
    const int v = static_cast<int>((block * 2654435761u) >> 24) + random.between(-3, 3);
    // Clamped because the noise can leave the byte range: level 0 with noise -3 would otherwise
    // wrap to 253.
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  });
}

LinearImage white_picture() {
  // Goes through the same linearising step as a loaded picture, so white has the value that step
  // gives it.
  return linear_from_bytes([](int, int, int) { return std::uint8_t{255}; });
}
