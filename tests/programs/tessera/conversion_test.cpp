// A whole conversion of the sample picture, judged from the outside: the
// progress output, the layout of the screen file, and the preview as the
// picture that the screen file shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::SearchLine;

std::uint8_t byte_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes.at(offset));
}

// A full conversion takes a while, so one run serves every test of the suite
// (within one test process).
class SampleConversion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    input_ = read_file(TESSERA_SAMPLE_PPM);
    write_file(dir_->file("in.ppm"), input_);
    result_ = run_process(TESSERA_BINARY, {dir_->file("in"), dir_->file("preview"), dir_->file("screen.bin")});
    preview_ = read_file(dir_->file("preview.ppm"));
    screen_ = read_file(dir_->file("screen.bin"));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<TempDir> dir_;
  static std::string input_;
  static ProcessResult result_;
  static std::string preview_;
  static std::string screen_;
};

std::unique_ptr<TempDir> SampleConversion::dir_;
std::string SampleConversion::input_;
ProcessResult SampleConversion::result_;
std::string SampleConversion::preview_;
std::string SampleConversion::screen_;

TEST_F(SampleConversion, SucceedsWithTheProgressLinesOnlyOnStandardError) {
  EXPECT_EQ(result_.signal, 0);
  EXPECT_EQ(result_.exit_status, 0);
  EXPECT_EQ(result_.standard_output, "");
  EXPECT_TRUE(e2e::is_complete_progress(result_.standard_error));
}

TEST_F(SampleConversion, ScreenFileCarriesTheWinningColoursInItsLayout) {
  ASSERT_EQ(result_.exit_status, 0);
  // The screen path is used as given; the preview gets ".ppm"; the input stays.
  EXPECT_EQ(directory_entries(dir_->path()),
            (std::vector<std::string>{"in.ppm", "preview.ppm", "screen.bin"}));
  EXPECT_EQ(read_file(dir_->file("in.ppm")), input_);
  ASSERT_TRUE(e2e::is_well_formed_screen_file(screen_));

  // The last improvement the search reports is the combination it keeps.
  std::vector<SearchLine> lines;
  ASSERT_TRUE(e2e::is_complete_progress(result_.standard_error, &lines));
  const SearchLine& winner = lines.back();
  EXPECT_EQ(byte_at(screen_, 0), winner.aux * 16);
  EXPECT_EQ(byte_at(screen_, 1), winner.bck * 16 + 8 + winner.brd);
}

TEST_F(SampleConversion, PreviewShowsWhatTheScreenFileDecodesTo) {
  ASSERT_EQ(result_.exit_status, 0);
  ASSERT_EQ(screen_.size(), e2e::SCREEN_FILE_SIZE);
  ASSERT_EQ(preview_.size(), e2e::PREVIEW_FILE_SIZE);
  const std::size_t header = e2e::p6_header(224, 283).size();

  // Every pixel is a display colour, and the two halves of every double-wide
  // pixel of a multicolour cell agree.
  for (int y = 0; y < e2e::PICTURE_HEIGHT; ++y)
    for (int x = 0; x < e2e::PICTURE_WIDTH; ++x) {
      const std::size_t at = header + 3 * (static_cast<std::size_t>(y) * e2e::PICTURE_WIDTH + x);
      const e2e::Rgb pixel = {byte_at(preview_, at), byte_at(preview_, at + 1), byte_at(preview_, at + 2)};
      ASSERT_NE(std::find(e2e::PALETTE.begin(), e2e::PALETTE.end(), pixel), e2e::PALETTE.end())
          << "pixel (" << x << ", " << y << ")";
      const int colour_byte = byte_at(screen_, e2e::COLOUR_OFFSET + 28 * (y / 8) + x / 8);
      if ((colour_byte & 8) != 0 && x % 2 == 1) {
        ASSERT_EQ(preview_.compare(at - 3, 3, preview_, at, 3), 0) << "pixel (" << x << ", " << y << ")";
      }
    }

  EXPECT_TRUE(e2e::preview_matches_screen(preview_, screen_));
}

// Comment lines between the magic and the size line and between the size and
// the maximum line are skipped, whatever their length: a 79-character one is
// consumed with its LF, and a longer one splits into pieces that are comments
// when they start with '#'.
TEST_F(SampleConversion, HeaderCommentsDoNotChangeTheResult) {
  ASSERT_EQ(result_.exit_status, 0);
  const std::string header = e2e::p6_header(224, 283);
  ASSERT_EQ(input_.compare(0, header.size(), header), 0);
  const std::string samples = input_.substr(header.size());
  const std::string comment_79 = "#" + std::string(78, 'a');
  const std::string comment_100 = "#" + std::string(78, 'b') + "#" + std::string(20, 'c');
  const std::string commented = "P6\n# a comment\n" + comment_79 + "\n" + comment_100 + "\n224 283\n#\n# more\n255\n" +
                                samples;

  TempDir dir;
  write_file(dir.file("in.ppm"), commented);
  const ProcessResult r = run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, result_.standard_error);
  EXPECT_TRUE(read_file(dir.file("screen.bin")) == screen_) << "the screen files differ";
  EXPECT_TRUE(read_file(dir.file("preview.ppm")) == preview_) << "the previews differ";
}

}  // namespace
