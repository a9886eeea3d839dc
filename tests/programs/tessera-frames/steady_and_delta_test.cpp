// Steady cells and the delta file, through the program: unchanged frames
// give unchanged files and an empty delta; with --steady a cell whose picture
// did not change keeps the previous frame's drawing; and the delta file,
// read back, gives every frame's screen file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/frame_pictures.h"
#include "sequence/delta_file.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t CELL_RECORD = 11;

// The cell (c, r) of a screen file: its colour byte and its eight bitmap
// bytes, by the file's layout.
std::string cell_of(const std::string& screen, int c, int r) {
  std::string cell(1, screen.at(e2e::COLOUR_OFFSET + 28 * r + c));
  cell += screen.substr(e2e::BITMAP_OFFSET + 288 * c + 8 * r, 8);
  return cell;
}

class SteadyAndDelta : public ::testing::Test {
 protected:
  ProcessResult frames(const std::vector<std::string>& args) {
    return run_process(TESSERA_FRAMES_BINARY, args, dir_.path().string());
  }
  TempDir dir_;
};

TEST_F(SteadyAndDelta, IdenticalFramesGiveIdenticalFilesAndNoCellsInTheDelta) {
  write_file(dir_.file("a.ppm"), read_file(TESSERA_SAMPLE_PPM));
  write_file(dir_.file("b.ppm"), read_file(TESSERA_SAMPLE_PPM));
  const ProcessResult r = frames({"--delta", "run.delta", "--delta-format", "1", "out", "a.ppm", "b.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  const std::string a = read_file(dir_.file("out/a.bin"));
  EXPECT_TRUE(a == read_file(dir_.file("out/b.bin")));
  const std::string delta = read_file(dir_.file("run.delta"));
  // Header, the first frame whole, then the second's count of cells: 0.
  const std::size_t second = 22 + 2 + 1008 * CELL_RECORD;
  ASSERT_EQ(delta.size(), second + 2);
  EXPECT_EQ(delta.substr(0, 16), "TESSERA-DELTA 1\n");
  EXPECT_EQ(delta.substr(16, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(delta.substr(20, 2), a.substr(0, 2));
  EXPECT_EQ(delta.substr(22, 2), std::string("\xF0\x03", 2));  // 1008
  EXPECT_EQ(delta.substr(second, 2), std::string("\x00\x00", 2));
  // Each record of the first frame, by the layout of docs/file-formats.md: the cell's
  // number, its colour byte and its eight bitmap bytes, read here from the
  // screen file by that file's own layout.
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 28; ++c) {
      const int n = 28 * r + c;
      std::string record(1, static_cast<char>(n & 0xff));
      record += static_cast<char>(n >> 8);
      record += cell_of(a, c, r);
      ASSERT_EQ(delta.substr(24 + CELL_RECORD * n, CELL_RECORD), record) << "cell " << c << ", " << r;
    }
  EXPECT_NE(r.standard_error.find("b.ppm: error="), std::string::npos);
  EXPECT_NE(r.standard_error.find("; 0 cells changed"), std::string::npos) << r.standard_error;
}

// A frame that is the one before with a patch of cells painted over: with
// --steady 0 every cell outside the patch keeps the previous frame's
// drawing; the frame alone (no --steady) is dithered afresh everywhere.
TEST_F(SteadyAndDelta, SteadyKeepsTheCellsThatDidNotChange) {
  const std::string first = shifted_sample(0, 100);
  std::string second = first;
  const std::size_t header = second.size() - std::size_t{3} * 224 * 283;
  // Cells (10..13, 10..12): pixels 80..111 by 80..103.
  for (int y = 80; y < 104; ++y)
    for (int x = 80; x < 112; ++x)
      for (int ch = 0; ch < 3; ++ch) second[header + (std::size_t{224} * y + x) * 3 + ch] = static_cast<char>(ch == 0 ? 250 : 10);
  write_file(dir_.file("f1.ppm"), first);
  write_file(dir_.file("f2.ppm"), second);
  write_file(dir_.file("f3.ppm"), second);
  const ProcessResult r = frames({"--steady", "0", "out", "f1.ppm", "f2.ppm", "f3.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_NE(r.standard_error.find("f2.ppm: error="), std::string::npos);
  EXPECT_NE(r.standard_error.find("; 996 of 1008 cells kept"), std::string::npos) << r.standard_error;
  EXPECT_NE(r.standard_error.find("; 1008 of 1008 cells kept"), std::string::npos) << r.standard_error;
  const std::string s1 = read_file(dir_.file("out/f1.bin"));
  const std::string s2 = read_file(dir_.file("out/f2.bin"));
  const std::string s3 = read_file(dir_.file("out/f3.bin"));
  EXPECT_TRUE(s2 == s3) << "an unchanged frame did not keep every cell";
  int kept = 0;
  for (int c = 0; c < 28; ++c)
    for (int r2 = 0; r2 < 36; ++r2) {
      const bool patched = c >= 10 && c <= 13 && r2 >= 10 && r2 <= 12;
      if (!patched) {
        EXPECT_EQ(cell_of(s2, c, r2), cell_of(s1, c, r2)) << "cell " << c << ", " << r2;
        ++kept;
      }
    }
  EXPECT_EQ(kept, 996);
  EXPECT_TRUE(e2e::is_well_formed_screen_file(s2));
}

TEST_F(SteadyAndDelta, DeltaReadBackGivesEveryFramesScreenFile) {
  const std::vector<std::string> pictures = three_different_frames();
  const std::vector<std::string> names{"p.ppm", "q.ppm", "r.ppm", "s.ppm"};
  for (std::size_t k = 0; k < 3; ++k) write_file(dir_.file(names[k]), pictures[k]);
  write_file(dir_.file(names[3]), pictures[2]);
  const ProcessResult r = frames({"--steady=50000000000", "--delta=out.delta", "out", "p.ppm", "q.ppm", "r.ppm", "s.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<ScreenFileBytes> screens;
  std::string fault;
  ASSERT_TRUE(delta_read(read_file(dir_.file("out.delta")), screens, fault)) << fault;
  ASSERT_EQ(screens.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    const std::string expected = read_file(dir_.file("out/" + names[k].substr(0, 1) + ".bin"));
    EXPECT_TRUE(std::string(screens[k].begin(), screens[k].end()) == expected);
  }
}

TEST(DeltaFile, BrokenFilesAreRefused) {
  std::vector<ScreenFileBytes> screens;
  std::string fault;
  const std::string header = std::string("TESSERA-DELTA 1\n") + std::string("\x01\x00\x00\x00\x40\x08", 6);
  const std::pair<std::string, std::string> cases[] = {
      {"", "magic"},
      {"TESSERA-DELTA 3\n" + std::string(6, '\0'), "magic"},
      {header, "cut short in frame 0"},
      {header + std::string("\x01\x00", 2), "more cells than the file holds"},
      {header + std::string("\x01\x00\xF0\x03", 4) + std::string(9, '\0'), "cell number 1008"},
      {header + std::string("\x00\x00", 2) + "x", "bytes after the last frame"},
  };
  for (const auto& [bytes, why] : cases) {
    SCOPED_TRACE(why);
    EXPECT_FALSE(delta_read(bytes, screens, fault));
    EXPECT_NE(fault.find(why), std::string::npos) << fault;
  }
}

}  // namespace
