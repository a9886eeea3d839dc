// ctest label: slow
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "dither/dither.h"
#include "kernels/fast_kernels.h"
#include "reference/colour_search.h"
#include "reference/fast_search_in_order.h"
#include "screen/preview.h"
#include "search/fast_search.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/screen_fixtures.h"
#include "support/search_fixtures.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {
// The sample through the plain definitions: the search over all 2,048
// combinations (about half a minute), then the dithering pass, against the
// program's files and progress lines. Pixel rows 283 to 287 of the screen file
// are the search's drawing, which the dithering never touches, so they show
// the search end to end. The one plain search also serves the comparison of
// the fast search in memory, on every kernel set this processor has.

std::string screen_file_from(const ScreenImage& screen, const GlobalColours& colours) {
  std::string file;
  file += static_cast<char>(colours.aux << 4);
  file += static_cast<char>(colours.bck << 4 | 8 | colours.brd);
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y) file += static_cast<char>(bitmap_byte(screen, c, y));
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) file += static_cast<char>(colour_byte(screen, c, r));
  return file;
}

// The preview the program must write: the screen file as its layout decodes
// it (e2e_helpers, written from the layout alone), rows 0 to 282.
std::string preview_file_from(const std::string& screen_file) {
  std::string file = e2e::p6_header(PICTURE_WIDTH, PICTURE_HEIGHT);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const e2e::Rgb rgb = e2e::decode_screen_pixel(screen_file, x, y);
      file.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    }
  return file;
}

TEST(LiteralSearchReference, SampleConvertsAsThePlainSearchThenTheDithering) {
  const std::string input = read_file(TESSERA_SAMPLE_PPM);
  const std::string header = e2e::p6_header(PICTURE_WIDTH, PICTURE_HEIGHT);
  ASSERT_EQ(input.size(), header.size() + static_cast<std::size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT * CHANNELS);
  ASSERT_EQ(input.compare(0, header.size(), header), 0);
  const ImagePtr picture = picture_from([&](int x, int y, int ch) {
    const std::size_t at = header.size() + (static_cast<std::size_t>(y) * PICTURE_WIDTH + x) * CHANNELS + ch;
    return static_cast<std::uint8_t>(input[at]);
  });
  ASSERT_NE(picture, nullptr);
  const LinearImage linear = linear_from_picture(*picture);

  ScreenFixture plain(linear_copy(linear), 0xA5, 0x5A);
  testing::internal::CaptureStderr();
  const GlobalColours winner = search_global_colours(*plain.screen, *plain.preview, plain.picture);
  const std::string search_progress = testing::internal::GetCapturedStderr();

  for (const KernelSet* kernels : available_kernel_sets()) {
    SCOPED_TRACE(testing::Message() << "fast search in memory, kernels " << kernels->name);
    ScreenFixture fast(linear_copy(linear), 0x3C, 0xC3);
    std::unique_ptr<FastSearch> search = fast_search_new(*kernels);
    ASSERT_NE(search, nullptr);
    fast_search_prepare(*search, fast.picture);
    testing::internal::CaptureStderr();
    const GlobalColours fast_winner = fast_search_global_colours(*search, *fast.screen);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), search_progress);
    EXPECT_EQ(fast_winner.bck, winner.bck);
    EXPECT_EQ(fast_winner.brd, winner.brd);
    EXPECT_EQ(fast_winner.aux, winner.aux);
    EXPECT_TRUE(same_screen(*plain.screen, *fast.screen));
    draw_preview(*fast.screen, fast_winner, *fast.preview);
    EXPECT_TRUE(same_preview(*plain.preview, *fast.preview));
  }

  ErrorRow cur_errors{};
  ErrorRow next_errors{};
  testing::internal::CaptureStderr();
  dither_pass(*plain.screen, plain.picture, cur_errors, next_errors, winner,
              PICTURE_HEIGHT);
  const std::string dither_progress = testing::internal::GetCapturedStderr();
  const std::string expected_screen = screen_file_from(*plain.screen, winner);
  const std::string expected_preview = preview_file_from(expected_screen);

  const e2e::Conversion c = e2e::convert(input);
  ASSERT_EQ(c.result.exit_status, 0);
  EXPECT_EQ(c.result.standard_error, "Starting ...\n" + search_progress + dither_progress);
  ASSERT_EQ(c.screen.size(), e2e::SCREEN_FILE_SIZE);
  EXPECT_EQ(c.screen.substr(0, e2e::BITMAP_OFFSET), expected_screen.substr(0, e2e::BITMAP_OFFSET))
      << "register bytes";
  for (int column = 0; column < SCREEN_COLUMNS; ++column)
    for (int y = PICTURE_HEIGHT; y < SCREEN_HEIGHT; ++y) {
      const std::size_t at = e2e::BITMAP_OFFSET + static_cast<std::size_t>(SCREEN_HEIGHT) * column + y;
      EXPECT_EQ(int{static_cast<std::uint8_t>(c.screen[at])}, int{static_cast<std::uint8_t>(expected_screen[at])})
          << "bitmap byte of column " << column << ", pixel row " << y << ", below the picture";
    }
  EXPECT_EQ(c.screen.substr(e2e::COLOUR_OFFSET), expected_screen.substr(e2e::COLOUR_OFFSET)) << "colour bytes";
  EXPECT_TRUE(c.screen == expected_screen) << "the screen files differ";
  EXPECT_TRUE(c.preview == expected_preview) << "the previews differ";
}

}  // namespace
