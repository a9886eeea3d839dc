// Every way tessera-view can fail on a good command line: a screen file that
// cannot be read or is not one, an output that cannot be created or written
// whole. Each gives one line on standard error naming the file and the fault,
// status 1, and leaves no output behind; a device is never removed.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/running_process.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

namespace fs = std::filesystem;

const char* const FULL_DEVICE = "/dev/full";
// The kernel's view of a process's own memory: it opens, but reading at
// offset 0, which nothing maps, fails.
const char* const UNREADABLE_AT_START = "/proc/self/mem";
// Below the size of either output of a noise screen (a PNG of some 60 KB, a
// PPM of 193,551 bytes), above stdio's first flush.
constexpr long long FILE_LIMIT = 8192;

bool is_character_device(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

std::string screen_with_byte(std::size_t offset, int value) {
  std::string file = view_test::noise_screen_file(3, 6, 3, 10);
  file[offset] = static_cast<char>(value);
  return file;
}

struct Case {
  const char* label;
  // Makes the files in dir and gives the screen file's and the output's names
  // (relative to dir unless absolute).
  std::function<void(const TempDir& dir)> prepare;
  std::string screen;
  std::string output;
  std::string fault;  // the message after "tessera-view: FILE: "
  bool names_output;  // the message names the output rather than the screen file
  bool needs_full_device = false;
  long long file_limit = 0;
  bool drop_privileges = false;  // as root, run as another user, whom file modes bind
};

std::string good_screen() { return view_test::noise_screen_file(3, 6, 3, 10); }

void put(const TempDir& dir, const std::string& name, const std::string& bytes) { write_file(dir.file(name), bytes); }

std::vector<Case> cases() {
  const std::string no_entry = std::strerror(ENOENT);
  const std::string no_space = std::strerror(ENOSPC);
  const std::string too_large = std::strerror(EFBIG);
  const auto good = [](const TempDir& dir) { put(dir, "screen.bin", good_screen()); };
  const auto to_full = [good](const std::string& link) {
    return [good, link](const TempDir& dir) {
      good(dir);
      fs::create_symlink(FULL_DEVICE, dir.path() / link);
    };
  };
  std::string too_long = good_screen() + "x";
  return {
      {"missing screen file", [](const TempDir&) {}, "absent.bin", "out.png", "cannot open: " + no_entry, false},
      {"screen file is a directory", [](const TempDir& dir) { fs::create_directory(dir.path() / "folder.bin"); },
       "folder.bin", "out.png", "is a directory, not a screen file", false},
      {"screen file that fails to read", [](const TempDir&) {}, UNREADABLE_AT_START, "out.png",
       "cannot read: " + std::string(std::strerror(EIO)), false},
      {"empty screen file", [](const TempDir& dir) { put(dir, "s.bin", ""); }, "s.bin", "out.png",
       "not a screen file: 0 bytes long, a screen file has exactly 9074", false},
      {"screen file a byte short", [](const TempDir& dir) { put(dir, "s.bin", good_screen().substr(1)); }, "s.bin",
       "out.ppm", "not a screen file: 9073 bytes long, a screen file has exactly 9074", false},
      {"screen file a byte long", [too_long](const TempDir& dir) { put(dir, "s.bin", too_long); }, "s.bin", "out.png",
       "not a screen file: 9075 bytes long, a screen file has exactly 9074", false},
      {"a preview given as the screen file",
       [](const TempDir& dir) { put(dir, "s.ppm", e2e::p6_header(224, 283) + std::string(224 * 283 * 3, '\0')); },
       "s.ppm", "out.png", "not a screen file: 190191 bytes long, a screen file has exactly 9074", false},
      {"colour byte 16", [](const TempDir& dir) { put(dir, "s.bin", screen_with_byte(8123, 16)); }, "s.bin",
       "out.png", "not a screen file: the colour byte of cell (1, 2) at offset 8123 is 16, above 15", false},
      {"last colour byte 255", [](const TempDir& dir) { put(dir, "s.bin", screen_with_byte(9073, 255)); }, "s.bin",
       "out.ppm", "not a screen file: the colour byte of cell (27, 35) at offset 9073 is 255, above 15", false},
      {"volume nibble set", [](const TempDir& dir) { put(dir, "s.bin", screen_with_byte(0, 0xA1)); }, "s.bin",
       "out.png", "not a screen file: byte 0 (auxiliary colour register) is 0xA1, its low nibble must be 0", false},
      {"inverted display bit", [](const TempDir& dir) { put(dir, "s.bin", screen_with_byte(1, 0x63)); }, "s.bin",
       "out.png", "not a screen file: byte 1 (screen and border register) is 0x63, its bit 3 must be set", false},
      {"screen file without read permission",
       [](const TempDir& dir) {
         put(dir, "s.bin", good_screen());
         fs::permissions(dir.path() / "s.bin", fs::perms::none);
       },
       "s.bin", "out.png", "cannot open: " + std::string(std::strerror(EACCES)), false, false, 0, true},
      {"output in a missing directory", good, "screen.bin", "missing/out.png", "cannot create: " + no_entry, true},
      {"output is a directory", [good](const TempDir& dir) {
         good(dir);
         fs::create_directory(dir.path() / "out.ppm");
       },
       "screen.bin", "out.ppm", "cannot create: " + std::string(std::strerror(EISDIR)), true},
      {"PNG to a full disk", to_full("out.png"), "screen.bin", "out.png", "cannot write: " + no_space, true, true},
      {"PPM to a full disk", to_full("out.ppm"), "screen.bin", "out.ppm", "cannot write: " + no_space, true, true},
      {"PNG past a file-size limit", good, "screen.bin", "out.png", "cannot write: " + too_large, true, false,
       FILE_LIMIT},
      {"PPM past a file-size limit", good, "screen.bin", "out.ppm", "cannot write: " + too_large, true, false,
       FILE_LIMIT},
  };
}

// The directory's entries and what each is: a regular file's bytes, a
// directory, or a link and its target.
std::vector<std::string> inventory(const TempDir& dir) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = fs::relative(entry.path(), dir.path()).string();
    if (entry.is_symlink())
      entries.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
    else if (entry.is_directory())
      entries.push_back(name + "/");
    else
      entries.push_back(name + " " + std::to_string(fs::file_size(entry.path())) + " bytes");
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string in(const TempDir& dir, const std::string& name) { return name[0] == '/' ? name : dir.file(name); }

void check_failure(const Case& c) {
  const bool as_other_user = c.drop_privileges && geteuid() == 0;
  std::optional<view_test::SharedViewer> shared;
  if (as_other_user) {
    shared.emplace();
    ASSERT_FALSE(shared->binary().empty()) << "no temporary folder where uid " << UNPRIVILEGED_ID
                                           << " can run a copy of tessera-view:" << shared->refusals();
  }
  const TempDir dir = as_other_user ? TempDir(shared->folder()) : TempDir();
  c.prepare(dir);
  const std::vector<std::string> before = inventory(dir);
  const std::string screen = in(dir, c.screen);
  const std::string output = in(dir, c.output);
  if (as_other_user) fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const ProcessResult r = as_other_user ? view_test::run_unprivileged(shared->binary(), {screen, output})
                                        : view_test::run_view({screen, output}, c.file_limit);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error, "tessera-view: " + (c.names_output ? output : screen) + ": " + c.fault + "\n");
  // What was there stays as it was (a link to the device included), and
  // nothing is added.
  EXPECT_EQ(inventory(dir), before);
  if (c.needs_full_device) {
    EXPECT_TRUE(is_character_device(FULL_DEVICE));
  }
}

TEST(BadInput, OneLineNamingTheFileAndTheFaultStatusOneAndNoOutput) {
  const bool full_device = is_character_device(FULL_DEVICE);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    if (c.needs_full_device && !full_device) {
      std::cout << "skipped, " << FULL_DEVICE << " is not a character device here: " << c.label << "\n";
      continue;
    }
    check_failure(c);
  }
}

// A limit the output just fits is no failure: the limit cases above fail for
// the limit, not for the way they are run.
TEST(BadInput, OutputThatJustFitsTheFileSizeLimitIsWritten) {
  TempDir dir;
  put(dir, "screen.bin", good_screen());
  const long long ppm_bytes = 15 + 224 * 288 * 3;
  const ProcessResult r = view_test::run_view({dir.file("screen.bin"), dir.file("out.ppm")}, ppm_bytes);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(read_file(dir.file("out.ppm")).size(), static_cast<std::size_t>(ppm_bytes));
}

}  // namespace
