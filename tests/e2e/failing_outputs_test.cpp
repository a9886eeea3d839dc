// Output files that cannot be written whole: a full device, a file size
// limit, a directory in the way. The screen file decides the exit status and
// is never left half-written; the preview is passed over, but a half-written
// regular preview file is removed. Devices are never removed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t SCREEN_FILE_BYTES = 9074;
constexpr std::size_t PREVIEW_FILE_BYTES = 190191;  // "P6\n224 283\n255\n" and 224 x 283 x 3
const char* const FULL_DEVICE = "/dev/full";

// Both outputs fail: the screen file's stdio buffer first reaches the disk at
// 4096 and 8192 bytes, and its tail cannot follow. The progress output on
// standard error (about 4 KiB) still fits.
constexpr long long LIMIT_BELOW_SCREEN_FILE = 8192;
// Only the preview fails: the whole screen file fits, the preview does not.
constexpr long long LIMIT_BETWEEN_FILES = 100000;
static_assert(LIMIT_BELOW_SCREEN_FILE < static_cast<long long>(SCREEN_FILE_BYTES));
static_assert(LIMIT_BETWEEN_FILES > static_cast<long long>(SCREEN_FILE_BYTES));
static_assert(LIMIT_BETWEEN_FILES < static_cast<long long>(PREVIEW_FILE_BYTES));

bool is_character_device(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

// A picture converted once, unhindered; every failing run is judged against
// its two files.
class FailingOutputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_dir_ = new TempDir;
    std::string picture = "P6\n224 283\n255\n";
    for (int y = 0; y < 283; ++y)
      for (int x = 0; x < 224; ++x) {
        picture += static_cast<char>(x + y);
        picture += static_cast<char>(x * 3 ^ y);
        picture += static_cast<char>(255 - y);
      }
    write_file(input_dir_->file("in.ppm"), picture);

    TempDir out;
    const ProcessResult r = run_process(TESSERA_BINARY, {input_base(), out.file("preview"), out.file("screen.bin")});
    reference_status_ = r.exit_status;
    reference_screen_ = new std::string(read_file(out.file("screen.bin")));
    reference_preview_ = new std::string(read_file(out.file("preview.ppm")));
  }
  static void TearDownTestSuite() {
    delete reference_preview_;
    delete reference_screen_;
    delete input_dir_;
  }

  void SetUp() override {
    ASSERT_EQ(reference_status_, 0);
    ASSERT_EQ(reference_screen_->size(), SCREEN_FILE_BYTES);
    ASSERT_EQ(reference_preview_->size(), PREVIEW_FILE_BYTES);
  }

  static std::string input_base() { return input_dir_->file("in"); }

  // Runs the program as a user would; the screen file's name is given whole.
  ProcessResult convert(const std::string& preview_base, const std::string& screen_path, long long limit = 0) const {
    ProcessResult r = run_process(TESSERA_BINARY, {input_base(), preview_base, screen_path}, "", limit);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.standard_output, "");
    // Only the progress lines, to the last one: no message of the program's own.
    const std::string last_line = "Line 282 ...\n";
    EXPECT_EQ(r.standard_error.rfind("Starting ...\n", 0), 0u);
    EXPECT_TRUE(r.standard_error.size() >= last_line.size() &&
                r.standard_error.compare(r.standard_error.size() - last_line.size(), last_line.size(), last_line) == 0);
    return r;
  }

  static TempDir* input_dir_;
  static int reference_status_;
  static std::string* reference_screen_;
  static std::string* reference_preview_;
  TempDir dir_;
};

TempDir* FailingOutputs::input_dir_ = nullptr;
int FailingOutputs::reference_status_ = -1;
std::string* FailingOutputs::reference_screen_ = nullptr;
std::string* FailingOutputs::reference_preview_ = nullptr;

TEST_F(FailingOutputs, ScreenFileOnAFullDeviceFailsAndLeavesTheDevice) {
  if (!is_character_device(FULL_DEVICE)) GTEST_SKIP() << FULL_DEVICE << " is not a character device here";
  const ProcessResult r = convert(dir_.file("preview"), FULL_DEVICE);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(is_character_device(FULL_DEVICE));
  EXPECT_EQ(read_file(dir_.file("preview.ppm")), *reference_preview_);
}

TEST_F(FailingOutputs, FileLimitBelowTheScreenFileFailsAndLeavesNoPartialFile) {
  const ProcessResult r = convert(dir_.file("preview"), dir_.file("screen.bin"), LIMIT_BELOW_SCREEN_FILE);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_FALSE(file_exists(dir_.file("screen.bin")));
  EXPECT_FALSE(file_exists(dir_.file("preview.ppm")));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(FailingOutputs, PreviewOutOfRoomIsRemovedAndTheScreenFileIsWrittenWhole) {
  const ProcessResult r = convert(dir_.file("preview"), dir_.file("screen.bin"), LIMIT_BETWEEN_FILES);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(file_exists(dir_.file("preview.ppm")));
  EXPECT_EQ(read_file(dir_.file("screen.bin")), *reference_screen_);
}

TEST_F(FailingOutputs, PreviewOnAFullDeviceIsPassedOverAndTheDeviceStays) {
  if (!is_character_device(FULL_DEVICE)) GTEST_SKIP() << FULL_DEVICE << " is not a character device here";
  std::filesystem::create_symlink(FULL_DEVICE, dir_.path() / "preview.ppm");
  const ProcessResult r = convert(dir_.file("preview"), dir_.file("screen.bin"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir_.file("screen.bin")), *reference_screen_);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "preview.ppm"));
  EXPECT_EQ(std::filesystem::read_symlink(dir_.path() / "preview.ppm"), FULL_DEVICE);
  EXPECT_TRUE(is_character_device(FULL_DEVICE));
}

TEST_F(FailingOutputs, ScreenPathThatIsADirectoryFailsAndTheDirectoryStays) {
  std::filesystem::create_directory(dir_.path() / "screen.bin");
  const ProcessResult r = convert(dir_.file("preview"), dir_.file("screen.bin"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "screen.bin"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "screen.bin"));
  EXPECT_EQ(read_file(dir_.file("preview.ppm")), *reference_preview_);
}

TEST_F(FailingOutputs, PreviewNameThatIsADirectoryIsPassedOver) {
  std::filesystem::create_directory(dir_.path() / "preview.ppm");
  const ProcessResult r = convert(dir_.file("preview"), dir_.file("screen.bin"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "preview.ppm"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "preview.ppm"));
  EXPECT_EQ(read_file(dir_.file("screen.bin")), *reference_screen_);
}

}  // namespace
