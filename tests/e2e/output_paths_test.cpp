// Where the two output files go, and what happens when one of them cannot be
// created or lands on a file the run has already used.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

// A preview that cannot be written is passed over; the screen file still is.
TEST(OutputPaths, PreviewInAMissingDirectoryIsSkipped) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));

  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file("in"), dir.file("missing/preview"), dir.file("screen.bin")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_TRUE(e2e::is_complete_progress(r.standard_error));
  EXPECT_EQ(e2e::directory_entries(dir.path().string()), (std::vector<std::string>{"in.ppm", "screen.bin"}));
  EXPECT_TRUE(e2e::is_well_formed_screen_file(read_file(dir.file("screen.bin"))));
}

// The preview is written before the screen file is opened, so it survives a
// screen path that cannot be created, and the whole run has been reported.
TEST(OutputPaths, ScreenFileInAMissingDirectoryFailsAfterThePreview) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));

  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("missing/screen.bin")});

  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_TRUE(e2e::is_complete_progress(r.standard_error));
  EXPECT_EQ(e2e::directory_entries(dir.path().string()), (std::vector<std::string>{"in.ppm", "preview.ppm"}));
  const std::string preview = read_file(dir.file("preview.ppm"));
  const std::string header = e2e::p6_header(224, 283);
  ASSERT_EQ(preview.size(), e2e::PREVIEW_FILE_SIZE);
  EXPECT_EQ(preview.compare(0, header.size(), header), 0);
  for (std::size_t at = header.size(); at < preview.size(); at += 3) {
    const e2e::Rgb pixel = {static_cast<std::uint8_t>(preview[at]), static_cast<std::uint8_t>(preview[at + 1]),
                            static_cast<std::uint8_t>(preview[at + 2])};
    ASSERT_NE(std::find(e2e::PALETTE.begin(), e2e::PALETTE.end(), pixel), e2e::PALETTE.end()) << "byte " << at;
  }
}

// The input is read whole before anything is written, so the preview may
// replace it.
TEST(OutputPaths, PreviewMayReplaceTheInput) {
  TempDir dir;
  const std::string input = read_file(TESSERA_SAMPLE_PPM);
  write_file(dir.file("picture.ppm"), input);

  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file("picture"), dir.file("picture"), dir.file("screen.bin")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(e2e::directory_entries(dir.path().string()), (std::vector<std::string>{"picture.ppm", "screen.bin"}));
  const std::string replaced = read_file(dir.file("picture.ppm"));
  EXPECT_FALSE(replaced == input) << "the input file was left as it was";
  EXPECT_TRUE(e2e::preview_matches_screen(replaced, read_file(dir.file("screen.bin"))));
}

// The screen file is written last, so it replaces a preview of the same name.
TEST(OutputPaths, ScreenFileMayReplaceThePreview) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));

  const ProcessResult r = run_process(TESSERA_BINARY, {dir.file("in"), dir.file("out"), dir.file("out.ppm")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(e2e::directory_entries(dir.path().string()), (std::vector<std::string>{"in.ppm", "out.ppm"}));
  std::vector<e2e::SearchLine> lines;
  ASSERT_TRUE(e2e::is_complete_progress(r.standard_error, &lines));
  const std::string screen = read_file(dir.file("out.ppm"));
  ASSERT_TRUE(e2e::is_well_formed_screen_file(screen));
  EXPECT_EQ(static_cast<std::uint8_t>(screen[0]), lines.back().aux * 16);
  EXPECT_EQ(static_cast<std::uint8_t>(screen[1]), lines.back().bck * 16 + 8 + lines.back().brd);
}

}  // namespace
