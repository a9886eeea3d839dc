// The screen bytes, the screen file and the preview file.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "colour/palette.h"
#include "image/image.h"
#include "screen/preview.h"
#include "screen/screen_file.h"
#include "screen/screen_image.h"
#include "support/screen_writes.h"
#include "support/temp_dir.h"

namespace {

// Positions in the screen bytes: 28 strips of 324 bytes, 288 bitmap bytes then
// 36 colour bytes.
std::size_t strip_bitmap(int column, int pixel_row) { return static_cast<std::size_t>(324 * column + pixel_row); }
// Column 2, cell row 4 gives 648 + 288 + 4 = 940. The screen file orders the same bytes
// differently, so these two helpers index screen->bytes and not file contents.
std::size_t strip_colour(int column, int cell_row) { return static_cast<std::size_t>(324 * column + 288 + cell_row); }

// Recognisable contents: a byte that depends on its cell and row, different
// for the bitmap and the colour bytes.
unsigned char bitmap_pattern(int column, int pixel_row) {
  // The arguments are weighted differently so that swapped indices show: (1, 9) gives 29 + 63 + 1
  // = 93, while (9, 1) gives 269 & 0xff = 13. Since 7 is odd, 256 successive rows of a column all
  // differ.
  return static_cast<unsigned char>((column * 29 + pixel_row * 7 + 1) & 0xff);
}
unsigned char colour_pattern(int column, int cell_row) {
  // The 36 rows of a column get consecutive values and the next column carries on from there.
  // Values repeat after 256 cells: (7, 4) gives the same byte as (0, 0).
  return static_cast<unsigned char>((column * 36 + cell_row + 128) & 0xff);
}

// Returns null when the screen cannot be allocated, so the caller has to check before using it.
ScreenImagePtr patterned_screen() {
  ScreenImagePtr screen = screen_image_new();
  if (!screen) return screen;
  for (int c = 0; c < 28; ++c) {
    for (int y = 0; y < 288; ++y) screen->bytes[strip_bitmap(c, y)] = bitmap_pattern(c, y);
    for (int r = 0; r < 36; ++r) screen->bytes[strip_colour(c, r)] = colour_pattern(c, r);
  }
  return screen;
}

class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = patterned_screen();
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
    // screen_ without checking it.
    ASSERT_NE(screen_, nullptr);
  }

  TempDir dir_;
  ScreenImagePtr screen_;
};

// The first byte holds aux in its high four bits; the second holds bck in its high four bits, bit
// 3 set, and brd in the low three. For 6, 3, 10 that is 10 * 16 = 0xa0 and 6 * 16 + 8 + 3 = 0x6b.
TEST_F(ScreenFileTest, RegisterBytes) {
  struct Case {
    int bck, brd, aux;
    unsigned char first, second;
  } cases[] = {
      {6, 3, 10, 0xa0, 0x6b},
      {15, 7, 15, 0xf0, 0xff},
      {0, 0, 0, 0x00, 0x08},
      {1, 0, 2, 0x20, 0x18},
  };
  const std::string path = dir_.file("screen");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bck " << c.bck << " brd " << c.brd << " aux " << c.aux);
    ASSERT_TRUE(write_screen_file(*screen_, path.c_str(), c.bck, c.brd, c.aux));
    const std::string bytes = read_file(path);
    // 2 register bytes, 28 * 288 = 8064 bitmap bytes and 28 * 36 = 1008 colour bytes. The check is
    // fatal because the lines after it index into the string.
    ASSERT_EQ(bytes.size(), 9074u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.first);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), c.second);
  }
}

TEST_F(ScreenFileTest, BitmapByColumnThenColourBytesByRow) {
  const std::string path = dir_.file("screen");
  ASSERT_TRUE(write_screen_file(*screen_, path.c_str(), 6, 3, 10));
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 9074u);

  // Two offsets worked out by hand, apart from the loops below: 2 + 288 + 9 = 299 for the bitmap,
  // and 2 + 8064 + 28 * 2 + 1 = 8123 for the colour bytes.
  EXPECT_EQ(static_cast<unsigned char>(bytes[299]), bitmap_pattern(1, 9));
  EXPECT_EQ(static_cast<unsigned char>(bytes[8123]), colour_pattern(1, 2));

  // Neither register byte is zero for 6, 3, 10, so building the string from a C literal keeps
  // both. Colours that give a zero byte would cut it short.
  std::string expected = "\xa0\x6b";
  for (int c = 0; c < 28; ++c)
    for (int y = 0; y < 288; ++y) expected += static_cast<char>(bitmap_pattern(c, y));
  // The loops are nested the other way round from the bitmap's: the file holds colour bytes row by
  // row, whereas the screen keeps them by column.
  for (int r = 0; r < 36; ++r)
    for (int c = 0; c < 28; ++c) expected += static_cast<char>(colour_pattern(c, r));
  ASSERT_EQ(expected.size(), 9074u);
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(expected[i])) << "offset " << i;
}

TEST_F(ScreenFileTest, ReplacesALongerFile) {
  const std::string path = dir_.file("screen");
  // The old contents are longer than a screen file, so overwriting without truncating would leave
  // the size at 20000.
  write_file(path, std::string(20000, 'x'));
  ASSERT_TRUE(write_screen_file(*screen_, path.c_str(), 0, 0, 0));
  EXPECT_EQ(read_file(path).size(), 9074u);
}

TEST_F(ScreenFileTest, FullDeviceFailsAndStaysADevice) {
  struct stat info {};
  // On Linux, /dev/full can be opened but every write to it fails with "no space left", which
  // gives a write error without filling a disk.
  if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full here";
  // First through a link of our own: should the device be mistaken for a
  // partial file, only the link is removed.
  const std::string link = dir_.file("full");
  std::filesystem::create_symlink("/dev/full", link);
  EXPECT_FALSE(write_screen_file(*screen_, link.c_str(), 6, 3, 10));
  // This must stay an ASSERT: it ends the test before the real device path is passed in, where a
  // wrong removal could delete the device itself. is_symlink examines the link without following
  // it.
  ASSERT_TRUE(std::filesystem::is_symlink(link)) << "a device was removed as a partial file";

  EXPECT_FALSE(write_screen_file(*screen_, "/dev/full", 6, 3, 10));
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(ScreenFileTest, PathThatCannotBeOpenedFailsAndCreatesNothing) {
  EXPECT_FALSE(write_screen_file(*screen_, dir_.file("missing/screen").c_str(), 6, 3, 10));
  EXPECT_FALSE(file_exists(dir_.file("missing")));
  EXPECT_FALSE(write_screen_file(*screen_, dir_.path().c_str(), 6, 3, 10));  // a directory
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path()));
  // Covers both attempts: neither the missing parent directory nor any leftover file may appear.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

using ScreenFileDeathTest = ScreenFileTest;

TEST_F(ScreenFileDeathTest, IncompleteFileFailsAndIsRemoved) {
  const std::string short_path = dir_.file("short");
  const std::string whole_path = dir_.file("whole");
  // Under a limit of 4 KiB the file cannot be completed; under one of exactly
  // its size it can.
  for (const rlim_t limit : {rlim_t{4096}, rlim_t{9074}}) {
    SCOPED_TRACE(limit);
    const std::string& path = limit == 9074 ? whole_path : short_path;
    const bool whole = limit == 9074;
    // Runs in the child process of EXPECT_EXIT, so the lowered limit and the ignored signal do not
    // reach other tests. SIGXFSZ would by default kill the process; once ignored, a write past the
    // limit returns an error that the writer can handle.
    const auto child = [&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit cap{limit, limit};
      setrlimit(RLIMIT_FSIZE, &cap);
      const bool written = write_screen_file(*screen_, path.c_str(), 6, 3, 10);
      // The exit code tells which check failed: 1 for the return value, 2 for the file's presence,
      // 3 for its size. _Exit runs no destructors, so the child does not tear down the fixture it
      // shares with the parent.
      if (written != whole) std::_Exit(1);
      if (file_exists(path) != whole) std::_Exit(2);
      if (whole && read_file(path).size() != 9074) std::_Exit(3);
      std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  }
}

// ---------------------------------------------------------------------------
// What the bytes mean

TEST(DecodeScreenPixel, HiresAndMulticolourCells) {
  // A colour byte below 8 makes a hires cell, where a set bit shows the cell's colour and a clear
  // one bck. Adding 8 makes it multicolour, read as bit pairs from the high end: 00 bck, 01 brd,
  // 10 the cell's colour, 11 aux. So 0x1b, or 00 01 10 11, gives each of the four once, two pixels
  // wide.
  const int bck = 6, brd = 3, aux = 10;
  struct Case {
    const char* label;
    unsigned char colour_byte;
    unsigned char bitmap_byte;
    int pixels[8];
  } cases[] = {
      {"hires 80", 5, 0x80, {5, bck, bck, bck, bck, bck, bck, bck}},
      {"hires 01", 5, 0x01, {bck, bck, bck, bck, bck, bck, bck, 5}},
      {"hires FF", 7, 0xff, {7, 7, 7, 7, 7, 7, 7, 7}},
      {"hires 00", 7, 0x00, {bck, bck, bck, bck, bck, bck, bck, bck}},
      {"multicolour 1B", 8 + 5, 0x1b, {bck, bck, brd, brd, 5, 5, aux, aux}},
      {"multicolour E4", 8 + 5, 0xe4, {aux, aux, 5, 5, brd, brd, bck, bck}},
      {"multicolour character 0", 8 + 0, 0xaa, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  ScreenImagePtr screen = screen_image_new();
  ASSERT_NE(screen, nullptr);
  // Everything else reads as something else: a byte taken from the wrong place shows.
  std::memset(screen->bytes, 0, sizeof screen->bytes);
  for (int c = 0; c < 28; ++c)
    for (int r = 0; r < 36; ++r) screen->bytes[strip_colour(c, r)] = 8 + 1;
  // Pixel row 33 of cell (2, 4): pixels 16 to 23.
  const int column = 2, cell_row = 4, y = 33;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only bytes 940 and 681 change from case to case. Row 33 is the second line of cell row 4 (33
    // / 8 = 4), so confusing pixel rows with cell rows reads the filler.
    screen->bytes[strip_colour(column, cell_row)] = c.colour_byte;
    screen->bytes[strip_bitmap(column, y)] = c.bitmap_byte;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(decode_screen_pixel(*screen, 8 * column + i, y, {bck, brd, aux}), c.pixels[i]) << "pixel " << i;
  }
}

TEST(SetPreviewPixel, StoresTheDisplayColour) {
  const ImagePtr preview = image_new(224, 288, KIND_RGB24);
  ASSERT_NE(preview, nullptr);
  for (int y = 0; y < 288; ++y) std::memset(preview->rows[y], 0, 224 * 3);
  set_preview_pixel(*preview, 5, 7, 9);  // light orange
  const unsigned char* row = preview->rows[7];
  // Pixel 5 starts at byte 5 * 3 = 15. Bytes 14 and 18 belong to pixels 4 and 6 and must stay
  // untouched.
  EXPECT_EQ(row[15], 233);
  EXPECT_EQ(row[16], 176);
  EXPECT_EQ(row[17], 114);
  EXPECT_EQ(row[14], 0);
  EXPECT_EQ(row[18], 0);
}

// ---------------------------------------------------------------------------
// The preview file

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    preview_ = image_new(224, 288, KIND_RGB24);
    copy_ = image_new(224, 283, KIND_RGB24);
    ASSERT_NE(preview_, nullptr);
    ASSERT_NE(copy_, nullptr);
    // Rows 283 to 287 get a constant 0xee so that they stand out if they reach the file. In the
    // others each row starts 11 higher than the last, so a shifted row shows too.
    for (int y = 0; y < 288; ++y)
      for (int k = 0; k < 672; ++k)
        preview_->rows[y][k] = static_cast<unsigned char>(y < 283 ? (k * 3 + y * 11) & 0xff : 0xee);
    // The copy starts out unlike the preview, so the later comparison passes only if write_preview
    // filled it.
    for (int y = 0; y < 283; ++y) std::memset(copy_->rows[y], 0x11, 672);
  }

  TempDir dir_;
  ImagePtr preview_;
  ImagePtr copy_;
};

TEST_F(PreviewTest, WritesTheFirst283RowsAsP6) {
  const std::string base = dir_.file("preview");
  write_preview(*preview_, *copy_, base.c_str());

  std::string expected = "P6\n224 283\n255\n";
  // The length is given explicitly because pixel bytes may be zero. The header's 15 bytes plus 283
  // * 672 = 190176 make the 190191 expected below.
  for (int y = 0; y < 283; ++y) expected.append(reinterpret_cast<const char*>(preview_->rows[y]), 672);
  const std::string bytes = read_file(base + ".ppm");
  EXPECT_EQ(bytes.size(), 190191u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two binary strings of 190 KB.
  EXPECT_TRUE(bytes == expected) << "the preview file differs from preview rows 0 to 282";
  for (int y = 0; y < 283; ++y)
    ASSERT_EQ(std::memcmp(copy_->rows[y], preview_->rows[y], 672), 0) << "copy row " << y;
  // Exactly one directory entry: no temporary file may remain beside the preview.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(PreviewTest, UnwritablePreviewIsPassedOver) {
  write_preview(*preview_, *copy_, dir_.file("missing/preview").c_str());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
