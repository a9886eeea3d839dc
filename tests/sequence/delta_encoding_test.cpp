// The delta file's second version on crafted screens: each record takes the
// smallest form (sizes worked out by hand from the layout), every form is
// chosen where it is smallest (runs of whole cells, runs of colour bytes
// only, a run that takes in an unchanged cell, the frame whole, registers
// set), and every file reads back to the screens it was made from.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sequence/delta_file.h"

namespace {

// Sixteen bytes of text, four of frame count and the screen's first two bytes, the registers: 16 +
// 4 + 2 = 22.
constexpr std::size_t HEADER = 22;
// One flags byte, then 8064 bitmap bytes and 1008 colour bytes. The two registers are not part of
// it.
constexpr std::size_t WHOLE_RECORD = 1 + 9072;

std::size_t colour_at(int cell) { return 8066 + static_cast<std::size_t>(cell); }
// Cells are numbered along rows of 28, but their bitmaps are stored column by column, 36 cells of
// 8 bytes each (288). Cell 40 is column 12, row 1, so its row 3 is at 2 + 3456 + 8 + 3 = 3469. The
// last byte falls at 8065, just before the colours.
std::size_t bitmap_at(int cell, int row) {
  return 2 + static_cast<std::size_t>(288 * (cell % 28) + 8 * (cell / 28) + row);
}

// The fixed seed gives the same screen on every call. Colour bytes are drawn again below 16, and
// the registers are set by hand.
ScreenFileBytes base_screen() {
  ScreenFileBytes s{};
  std::mt19937 random(7);
  for (std::size_t i = 2; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(random());
  for (int cell = 0; cell < 1008; ++cell) s[colour_at(cell)] = static_cast<std::uint8_t>(random() % 16);
  s[0] = 0x90;
  s[1] = 0x1b;
  return s;
}

// A record without the whole frame costs 1 flags byte, 2 for the number of runs and 4 to open each
// run, then 9 bytes a whole cell or 1 a colour-only cell. Changed registers add 2.
struct Step {
  const char* what;
  // Applied to the screen the previous step left, so the order of the steps matters. Flipping bits
  // with ^= makes sure the byte differs whatever it held.
  std::function<void(ScreenFileBytes&)> change;
  std::size_t record_bytes;  // worked out from the layout
  bool whole;
  int runs;
  int colour_only_runs;
};

TEST(DeltaVersion2, EachRecordTakesItsSmallestForm) {
  const Step steps[] = {
      {"nothing changed: flags and no runs", [](ScreenFileBytes&) {}, 1 + 2, false, 0, 0},
      {"one cell's bitmap: one run of one whole cell",
       [](ScreenFileBytes& s) { s[bitmap_at(40, 3)] ^= 1; }, 1 + 2 + 4 + 9, false, 1, 0},
      {"two cells apart by one: two runs rather than one of three",
       [](ScreenFileBytes& s) {
         // Two runs cost 2 * 13 = 26; one run over cells 5 to 7 would cost 4 + 27 = 31.
         s[bitmap_at(5, 0)] ^= 1;
         s[bitmap_at(7, 0)] ^= 1;
       },
       1 + 2 + 2 * (4 + 9), false, 2, 0},
      {"two cells side by side: one run",
       [](ScreenFileBytes& s) {
         s[bitmap_at(100, 7)] ^= 2;
         s[bitmap_at(101, 0)] ^= 2;
       },
       1 + 2 + 4 + 2 * 9, false, 1, 0},
      {"colour bytes only, ten cells: one run of colour bytes",
       [](ScreenFileBytes& s) {
         for (int cell = 10; cell < 20; ++cell) s[colour_at(cell)] ^= 1;
       },
       1 + 2 + 4 + 10, false, 1, 1},
      {"two colour bytes apart by one: one colour run that takes in the unchanged cell",
       [](ScreenFileBytes& s) {
         // Here bridging the gap pays: 4 + 3 = 7 against 2 * (4 + 1) = 10 for two runs.
         s[colour_at(300)] ^= 1;
         s[colour_at(302)] ^= 1;
       },
       1 + 2 + 4 + 3, false, 1, 1},
      {"a whole cell between colour-only cells: colour run, whole run, colour run, or one whole run",
       [](ScreenFileBytes& s) {
         // c c F c c: runs of 2 colour (4+2), 1 whole (4+9), 2 colour (4+2) = 25;
         // one whole run of 5 = 4+45 = 49.
         s[colour_at(500)] ^= 1;
         s[colour_at(501)] ^= 1;
         s[bitmap_at(502, 1)] ^= 1;
         s[colour_at(503)] ^= 1;
         s[colour_at(504)] ^= 1;
       },
       1 + 2 + 25, false, 3, 2},
      {"every bitmap: the frame whole",
       [](ScreenFileBytes& s) {
         // One run of all 1008 cells would take 1 + 2 + 4 + 9072 = 9079 bytes, six more than the
         // whole record.
         for (std::size_t i = 2; i < 8066; ++i) s[i] ^= 0x55;
       },
       WHOLE_RECORD, true, 0, 0},
      {"registers and one colour byte: the registers, then a run",
       [](ScreenFileBytes& s) {
         s[0] = 0x30;
         s[colour_at(0)] ^= 1;
       },
       1 + 2 + 2 + 4 + 1, false, 1, 1},
  };
  DeltaFile delta;
  ScreenFileBytes screen = base_screen();
  // The frame count goes in before any frame is added, so it must match the calls that follow: the
  // first screen and one for each step.
  delta_begin(delta, 2, static_cast<std::uint32_t>(1 + std::size(steps)), screen);
  const DeltaRecord first = delta_add_frame(delta, screen);
  EXPECT_TRUE(first.whole);
  EXPECT_EQ(first.bytes, WHOLE_RECORD);
  // The header already holds this screen's registers, so the first record need not repeat them.
  EXPECT_FALSE(first.registers);
  std::vector<ScreenFileBytes> made{screen};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(screen);
    const DeltaRecord record = delta_add_frame(delta, screen);
    EXPECT_EQ(record.bytes, step.record_bytes);
    EXPECT_EQ(record.whole, step.whole);
    EXPECT_EQ(record.runs, step.runs);
    EXPECT_EQ(record.colour_only_runs, step.colour_only_runs);
    made.push_back(screen);
  }
  // Checks the bytes really written, not just the sizes each record reported.
  std::size_t expected_size = HEADER + WHOLE_RECORD;
  for (const Step& step : steps) expected_size += step.record_bytes;
  ASSERT_EQ(delta.bytes.size(), expected_size);
  EXPECT_EQ(std::string(delta.bytes.begin(), delta.bytes.begin() + 16), "TESSERA-DELTA 2\n");
  std::vector<ScreenFileBytes> read;
  std::string fault;
  ASSERT_TRUE(delta_read(std::string(delta.bytes.begin(), delta.bytes.end()), read, fault)) << fault;
  ASSERT_EQ(read.size(), made.size());
  for (std::size_t k = 0; k < made.size(); ++k) EXPECT_TRUE(read[k] == made[k]) << "frame " << k;
}

// Random changes of every kind, read back exactly.
TEST(DeltaVersion2, RandomSequencesReadBackExactly) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20; ++trial) {
    ScreenFileBytes screen = base_screen();
    DeltaFile delta;
    const int frames = 2 + static_cast<int>(random() % 6);
    delta_begin(delta, 2, static_cast<std::uint32_t>(frames), screen);
    std::vector<ScreenFileBytes> made;
    for (int k = 0; k < frames; ++k) {
      // Up to 1499 changes over 1008 cells, so frames range from untouched to heavily changed. A
      // cell may be hit twice.
      const int changes = static_cast<int>(random() % 1500);
      for (int n = 0; n < changes; ++n) {
        const int cell = static_cast<int>(random() % 1008);
        if (random() % 2 == 0) screen[colour_at(cell)] = static_cast<std::uint8_t>(random() % 16);
        else screen[bitmap_at(cell, static_cast<int>(random() % 8))] = static_cast<std::uint8_t>(random());
      }
      // Bit 3 stays set while the high four and low three bits vary: 8 + 16 + 3 gives 0x1b, the
      // base value. Frame 0 can change here too, after delta_begin has seen the screen, and must
      // still read back.
      if (random() % 4 == 0) screen[1] = static_cast<std::uint8_t>(8 + (random() % 16) * 16 + random() % 8);
      delta_add_frame(delta, screen);
      made.push_back(screen);
    }
    std::vector<ScreenFileBytes> read;
    std::string fault;
    ASSERT_TRUE(delta_read(std::string(delta.bytes.begin(), delta.bytes.end()), read, fault)) << fault;
    ASSERT_EQ(read.size(), made.size());
    for (std::size_t k = 0; k < made.size(); ++k) ASSERT_TRUE(read[k] == made[k]) << "trial " << trial << ", frame " << k;
  }
}

TEST(DeltaVersion2, BrokenFilesAreRefused) {
  // Declares two frames, low byte first. The explicit length keeps the zero bytes, which would
  // otherwise end the string.
  const std::string header = std::string("TESSERA-DELTA 2\n") + std::string("\x02\x00\x00\x00\x40\x08", 6);
  const std::string whole = std::string(1, '\x02') + std::string(9072, '\0');
  // A run opens with its first cell and its length, two bytes each, low byte first. F0 03 is cell
  // 1008, one past the last; a length of zero is refused as well; and the run of two cells from
  // cell 5 needs 18 bytes but gets 9.
  const std::pair<std::string, std::string> cases[] = {
      {header, "cut short in frame 0"},
      {header + std::string(1, '\x00') + std::string(2, '\0'), "the first frame is not stored whole"},
      {header + std::string(1, '\x04'), "unknown flags 4 in frame 0"},
      {header + std::string(1, '\x02') + std::string(100, '\0'), "cut short in frame 0"},
      {header + whole, "cut short in frame 1"},
      {header + whole + std::string("\x00\x01\x00\xF0\x03\x01\x00", 7), "outside the screen in frame 1"},
      {header + whole + std::string("\x00\x01\x00\x00\x00\x00\x00", 7), "outside the screen in frame 1"},
      {header + whole + std::string("\x00\x01\x00\x05\x00\x02\x00", 7) + std::string(9, '\0'), "cut short in frame 1"},
      {header + whole + std::string("\x00\x00\x00", 3) + "x", "bytes after the last frame"},
  };
  for (const auto& [bytes, why] : cases) {
    SCOPED_TRACE(why);
    std::vector<ScreenFileBytes> screens;
    std::string fault;
    EXPECT_FALSE(delta_read(bytes, screens, fault));
    // Looks for the reason within the message, so other words around it do not matter.
    EXPECT_NE(fault.find(why), std::string::npos) << fault;
  }
}

}  // namespace
