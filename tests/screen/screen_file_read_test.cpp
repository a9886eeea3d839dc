// Reading a screen file back: what write_screen_file wrote comes back whole,
// and every file that tessera could not have written is refused with the
// fault and the place of the first bad byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/screen_file.h"
#include "screen/screen_file_read.h"
#include "screen/screen_image.h"
#include "support/screen_fixtures.h"
#include "support/screen_writes.h"
#include "support/temp_dir.h"

namespace {

// A screen with every bitmap byte drawn from noise and every colour byte a
// valid one, so that a byte read from the wrong place shows.
ScreenImagePtr noisy_screen(std::uint32_t seed) {
  ScreenImagePtr screen = screen_image_new();
  SeededRandom random(seed);
  // The bounds are the whole screen: 28 columns, each with 288 bitmap bytes and 36 colour bytes.
  // Colour bytes stay within 0-15 because the reader refuses 16 and above.
  for (int c = 0; c < 28; ++c) {
    for (int y = 0; y < 288; ++y) screen->bytes[bitmap_offset(c, y)] = static_cast<std::uint8_t>(random.between(0, 255));
    for (int r = 0; r < 36; ++r) screen->bytes[colour_offset(c, r)] = static_cast<std::uint8_t>(random.between(0, 15));
  }
  return screen;
}

// Each char converts modulo 256, so bytes of 0x80 and above keep their bits even where char is
// signed.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class ScreenFileReadTest : public ::testing::Test {
 protected:
  // Leaves a valid file at path() and its bytes in good_, which the tests copy before altering. A
  // failed assertion here keeps the test body from running on a bad base.
  void SetUp() override {
    screen_ = noisy_screen(12);
    ASSERT_TRUE(write_screen_file(*screen_, path().c_str(), 6, 3, 10));
    good_ = bytes_of(read_file(path()));
    // 2 register bytes + 28 * 288 bitmap bytes + 28 * 36 colour bytes = 2 + 8064 + 1008 = 9074.
    ASSERT_EQ(good_.size(), 9074u);
  }
  std::string path() const { return dir_.file("screen.bin"); }

  TempDir dir_;
  ScreenImagePtr screen_;
  std::vector<std::uint8_t> good_;
};

TEST_F(ScreenFileReadTest, GivesBackWhatWasWritten) {
  // Covers both ends of each range; brd stops at 7 because it has only three bits in the screen
  // register.
  struct Colours {
    int bck, brd, aux;
  } colours[] = {{6, 3, 10}, {0, 0, 0}, {15, 7, 15}, {1, 7, 0}, {0, 1, 15}};
  for (const Colours& c : colours) {
    SCOPED_TRACE(testing::Message() << "bck " << c.bck << " brd " << c.brd << " aux " << c.aux);
    // Each pass reuses the same path, so the writer must replace the old contents; appended bytes
    // would fail the size check.
    ASSERT_TRUE(write_screen_file(*screen_, path().c_str(), c.bck, c.brd, c.aux));
    const ScreenFileRead read = screen_file_read(path().c_str());
    ASSERT_EQ(read.fault, SCREEN_FILE_OK);
    ASSERT_NE(read.screen, nullptr);
    EXPECT_EQ(read.bck, c.bck);
    EXPECT_EQ(read.brd, c.brd);
    EXPECT_EQ(read.aux, c.aux);
    EXPECT_TRUE(same_screen(*screen_, *read.screen));
  }
}

TEST_F(ScreenFileReadTest, RefusesBytesThatTesseraNeverWrites) {
  // The base file has aux 10, bck 6 and brd 3, so its registers are 0xA0 and 0x6B (6 << 4 | 8 |
  // 3). 0xA1 therefore sets only a volume bit, and 0x63 clears only bit 3.
  struct Case {
    const char* label;
    std::size_t offset;
    std::uint8_t value;
    ScreenFileFault fault;
  } cases[] = {
      {"volume nibble of the aux register", 0, 0xA1, SCREEN_FILE_BAD_AUX_REGISTER},
      {"volume nibble, high bit", 0, 0x08, SCREEN_FILE_BAD_AUX_REGISTER},
      {"inverted display bit of the screen register", 1, 0x63, SCREEN_FILE_BAD_SCREEN_REGISTER},
      {"screen register all zero", 1, 0x00, SCREEN_FILE_BAD_SCREEN_REGISTER},
      {"first colour byte 16", 8066, 16, SCREEN_FILE_BAD_COLOUR_BYTE},
      {"colour byte of cell (1, 2) 0xFF", 8123, 0xFF, SCREEN_FILE_BAD_COLOUR_BYTE},
      {"last colour byte 0x80", 9073, 0x80, SCREEN_FILE_BAD_COLOUR_BYTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy for each case leaves exactly one bad byte, so the reported offset and value can
    // only be that one.
    std::vector<std::uint8_t> bytes = good_;
    bytes[c.offset] = c.value;
    const ScreenFileRead read = screen_file_parse(bytes.data(), bytes.size());
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_EQ(read.offset, c.offset);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.screen, nullptr);
  }
  // Colour bytes start at 8066 and run cell row by cell row in the file: 8123 - 8066 = 57 = 2 * 28
  // + 1, which is row 2, column 1.
  EXPECT_EQ(colour_byte_column(8123), 1);
  EXPECT_EQ(colour_byte_cell_row(8123), 2);
}

TEST_F(ScreenFileReadTest, AcceptsAnyBitmapAndTheFullRangeOfColourBytes) {
  std::vector<std::uint8_t> bytes = good_;
  // 0xF0 is aux 15 with a zero volume nibble; 0xFF is bck 15, bit 3 set and brd 7.
  bytes[0] = 0xF0;
  bytes[1] = 0xFF;
  for (std::size_t i = 2; i < 8066; ++i) bytes[i] = 0xFF;
  for (std::size_t i = 8066; i < 9074; ++i) bytes[i] = 15;
  const ScreenFileRead read = screen_file_parse(bytes.data(), bytes.size());
  ASSERT_EQ(read.fault, SCREEN_FILE_OK);
  EXPECT_EQ(read.bck, 15);
  EXPECT_EQ(read.brd, 7);
  EXPECT_EQ(read.aux, 15);
  // The last bitmap byte and the last colour byte of the screen, where a copy that stops short
  // would show.
  EXPECT_EQ(read.screen->bytes[bitmap_offset(27, 287)], 0xFF);
  EXPECT_EQ(read.screen->bytes[colour_offset(27, 35)], 15);
}

TEST_F(ScreenFileReadTest, RefusesEverySizeButTheOne) {
  // An empty file, one byte either side of the valid size, and one far beyond it.
  struct Case {
    std::size_t size;
  } cases[] = {{0}, {1}, {9073}, {9075}, {20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(good_.begin(), good_.end());
    // Cuts the valid file short or pads it with zeros, so the size is wrong even where the leading
    // bytes are valid.
    bytes.resize(c.size, '\0');
    write_file(path(), bytes);
    const ScreenFileRead read = screen_file_read(path().c_str());
    EXPECT_EQ(read.fault, SCREEN_FILE_WRONG_SIZE);
    EXPECT_EQ(read.size, c.size);  // a regular file's size is known even beyond what is read
    EXPECT_FALSE(read.size_at_least);
  }
}

TEST_F(ScreenFileReadTest, NamesWhyAFileCannotBeRead) {
  const ScreenFileRead missing = screen_file_read(dir_.file("absent.bin").c_str());
  EXPECT_EQ(missing.fault, SCREEN_FILE_CANNOT_OPEN);
  EXPECT_EQ(missing.system_error, ENOENT);

  // POSIX lets a directory be opened for reading, so a successful open alone does not prove a
  // regular file; the directory has a fault of its own.
  std::filesystem::create_directory(dir_.path() / "folder");
  EXPECT_EQ(screen_file_read(dir_.file("folder").c_str()).fault, SCREEN_FILE_IS_DIRECTORY);
}

}  // namespace
