// Where the two output files go when one of them lands on a file the run has
// already used. Outputs that cannot be written are in failing_outputs_test.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

// The input is read whole before anything is written, so the preview may
// replace it.
TEST(OutputPaths, PreviewMayReplaceTheInput) {
  TempDir dir;
  const std::string input = read_file(TESSERA_SAMPLE_PPM);
  write_file(dir.file("picture.ppm"), input);

  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file("picture"), dir.file("picture"), dir.file("screen.bin")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"picture.ppm", "screen.bin"}));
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
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.ppm", "out.ppm"}));
  std::vector<e2e::SearchLine> lines;
  ASSERT_TRUE(e2e::is_complete_progress(r.standard_error, &lines));
  const std::string screen = read_file(dir.file("out.ppm"));
  ASSERT_TRUE(e2e::is_well_formed_screen_file(screen));
  EXPECT_EQ(static_cast<std::uint8_t>(screen[0]), lines.back().aux * 16);
  EXPECT_EQ(static_cast<std::uint8_t>(screen[1]), lines.back().bck * 16 + 8 + lines.back().brd);
}

}  // namespace
