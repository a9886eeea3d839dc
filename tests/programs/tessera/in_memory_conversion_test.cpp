// ctest label: threads
// The conversion in memory, as a front end other than the program runs it,
// judged against the program itself: the same screen file, preview and
// progress lines, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "conversion/conversion.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/test_text.h"

namespace {

std::string bytes_of(const Image& image) {
  std::string bytes;
  for (std::uint32_t y = 0; y < image.height; ++y)
    bytes.append(reinterpret_cast<const char*>(image.rows[y]), std::size_t{image.width} * 3);
  return bytes;
}

TEST(InMemoryConversion, GivesTheProgramsFilesAndLines) {
  TempDir dir;
  const std::string input = read_file(TESSERA_SAMPLE_PPM);
  write_file(dir.file("in.ppm"), input);
  const ProcessResult program =
      run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  ASSERT_EQ(program.exit_status, 0) << program.standard_error;

  // The picture goes in as plain bytes, as a page that decoded it would hand it over.
  const std::string header = e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT);
  ASSERT_EQ(input.size(), header.size() + PICTURE_BYTES);
  ImagePtr picture = picture_from_rgb(reinterpret_cast<const std::uint8_t*>(input.data() + header.size()));
  ASSERT_TRUE(picture);
  std::string lines;
  const std::optional<Conversion> conversion = convert_picture(*picture, ProgressSink{append_line, &lines});
  ASSERT_TRUE(conversion);

  EXPECT_EQ(lines, program.standard_error);
  const std::string screen(conversion->screen_file.begin(), conversion->screen_file.end());
  EXPECT_EQ(screen, read_file(dir.file("screen.bin")));
  ASSERT_TRUE(conversion->preview);
  EXPECT_EQ(header + bytes_of(*conversion->preview), read_file(dir.file("preview.ppm")));
  EXPECT_EQ(static_cast<std::uint8_t>(screen[1]),
            (conversion->colours.bck << 4) + 8 + conversion->colours.brd);
  EXPECT_EQ(static_cast<std::uint8_t>(screen[0]), conversion->colours.aux << 4);

  // Any number of search threads gives the same, lines included.
  for (const int threads : {2, 5, 32}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::string threaded_lines;
    const std::optional<Conversion> threaded =
        convert_picture(*picture, ProgressSink{append_line, &threaded_lines}, threads);
    ASSERT_TRUE(threaded);
    EXPECT_EQ(threaded_lines, lines);
    EXPECT_EQ(threaded->screen_file, conversion->screen_file);
    EXPECT_EQ(bytes_of(*threaded->preview), bytes_of(*conversion->preview));
  }

  // A sink that takes nothing changes nothing.
  const std::optional<Conversion> silent = convert_picture(*picture, ProgressSink{});
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->screen_file, conversion->screen_file);
  EXPECT_EQ(bytes_of(*silent->preview), bytes_of(*conversion->preview));
}

TEST(InMemoryConversion, RefusesOtherPicturesBeforeAnyLine) {
  struct Case {
    std::uint32_t width, height;
    PixelKind kind;
  } cases[] = {
      {224, 284, KIND_RGB24}, {223, 283, KIND_RGB24}, {224, 283, KIND_GRAY8}, {224, 283, KIND_RAW32}, {0, 0, KIND_RGB24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " kind " << c.kind);
    ImagePtr picture = image_new(c.width, c.height, c.kind);
    ASSERT_TRUE(picture);
    std::string lines;
    EXPECT_FALSE(convert_picture(*picture, ProgressSink{append_line, &lines}));
    EXPECT_EQ(lines, "");
  }
}

}  // namespace
