// ctest label: files
// An output of tessera-view appears whole or not at all: it is written into a
// temporary file beside it and renamed over the name only once complete. A
// run stopped by a signal or a failed write leaves what was there before as it
// was and no temporary file, and says why; a folder that cannot take a
// temporary file still has its writable file written, directly. What every
// program's outputs share (modes, links, hard links, devices) is in
// tests/programs/common/whole_outputs_test.cpp.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/open_files.h"
#include "support/running_process.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD_OUTPUT = "an older picture\n";

std::string good_screen() { return view_test::noise_screen_file(7, 6, 3, 10); }

fs::perms mode_of(const std::string& path) { return fs::status(path).permissions(); }

ino_t inode_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A folder's entries other than the given names: temporary files left behind.
std::vector<std::string> others(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> found;
  for (const std::string& name : directory_entries(folder))
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  return found;
}

bool is_whole_png(const std::string& path, int width, int height) {
  const std::optional<view_test::Picture> picture = view_test::read_png(path);
  return picture && picture->width == width && picture->height == height;
}

// The largest picture tessera-view draws: 5,632 x 5,888 pixels, a few seconds
// of encoding, during which the test signals it.
const std::vector<std::string> LARGEST = {"--scale", "16", "--border", "64"};
constexpr int LARGEST_WIDTH = 16 * (224 + 128);
constexpr int LARGEST_HEIGHT = 16 * (288 + 128);

struct StopCase {
  const char* id;
  int signal;
  bool old_output;  // an older out.png stands there before the run
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.id; }

// Every signal whose default action ends the viewer and that a user, a
// timer or a limit sends.
const StopCase STOP_CASES[] = {
    {"TermOverAnOldFile", SIGTERM, true},   {"TermWithNoFileBefore", SIGTERM, false},
    {"IntOverAnOldFile", SIGINT, true},     {"HupWithNoFileBefore", SIGHUP, false},
    {"QuitOverAnOldFile", SIGQUIT, true},   {"PipeOverAnOldFile", SIGPIPE, true},
    {"AlrmOverAnOldFile", SIGALRM, true},   {"XcpuOverAnOldFile", SIGXCPU, true},
    {"Usr1OverAnOldFile", SIGUSR1, true},   {"Usr2WithNoFileBefore", SIGUSR2, false},
    {"VtalrmOverAnOldFile", SIGVTALRM, true}, {"ProfOverAnOldFile", SIGPROF, true},
};

class StoppedMidWrite : public ::testing::TestWithParam<StopCase> {};

// The viewer is signalled once it has its temporary file open. Whatever the
// timing, the folder must then hold the old file as it was (or no output) and
// no temporary file; had the viewer finished first, it holds the whole new
// picture, and the test tries again, a bounded number of times.
TEST_P(StoppedMidWrite, LeavesTheOldFileOrNothingAndNoTemporaryFile) {
  const StopCase& c = GetParam();
  constexpr int ATTEMPTS = 5;
  int stopped = 0;
  for (int attempt = 0; attempt < ATTEMPTS && stopped == 0; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir dir;
    write_file(dir.file("screen.bin"), good_screen());
    if (c.old_output) write_file(dir.file("out.png"), OLD_OUTPUT);
    std::vector<std::string> args = LARGEST;
    args.push_back(dir.file("screen.bin"));
    args.push_back(dir.file("out.png"));
    RunningProcess viewer(TESSERA_VIEW_BINARY, args);
    ASSERT_TRUE(viewer.started());
    const std::vector<std::string> known = {"screen.bin", "out.png"};
    bool writing_seen = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!viewer.ended() && std::chrono::steady_clock::now() < give_up) {
      if (has_file_open_in(viewer.pid(), dir.path(), known)) {
        writing_seen = true;
        viewer.signal(c.signal);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const ProcessResult r = viewer.wait();
    EXPECT_TRUE(others(dir.path(), known).empty()) << "a temporary file was left: " << others(dir.path(), known)[0];
    if (r.signal == c.signal) {
      ++stopped;
      EXPECT_TRUE(writing_seen);
      if (c.old_output) {
        EXPECT_EQ(read_file(dir.file("out.png")), OLD_OUTPUT);
      } else {
        EXPECT_FALSE(file_exists(dir.file("out.png")));
      }
    } else {
      // Finished before the signal came: whole, as any run that ends well.
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_status, 0) << r.standard_error;
      EXPECT_TRUE(is_whole_png(dir.file("out.png"), LARGEST_WIDTH, LARGEST_HEIGHT));
    }
  }
  if (stopped == 0) std::cout << "the viewer finished before the signal in every attempt\n";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedMidWrite, ::testing::ValuesIn(STOP_CASES),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.id; });

// A signal that was ignored when the viewer started (nohup) stays ignored: the
// write goes on to the end.
TEST(WholeOutput, IgnoredHangupStaysIgnored) {
  TempDir dir;
  write_file(dir.file("screen.bin"), good_screen());
  std::vector<std::string> args = LARGEST;
  args.push_back(dir.file("screen.bin"));
  args.push_back(dir.file("out.png"));
  StartOptions options;
  options.ignored_signals = {SIGHUP};
  RunningProcess viewer(TESSERA_VIEW_BINARY, args, options);
  ASSERT_TRUE(viewer.started());
  while (!viewer.ended() && !has_file_open_in(viewer.pid(), dir.path(), {"screen.bin", "out.png"}))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  viewer.signal(SIGHUP);
  const ProcessResult r = viewer.wait();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(is_whole_png(dir.file("out.png"), LARGEST_WIDTH, LARGEST_HEIGHT));
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"out.png", "screen.bin"}));
}

// Past a file-size limit the write fails: the message says so, and the old
// file stays byte for byte with its mode.
TEST(WholeOutput, FailedWriteKeepsTheOldFileAndItsMode) {
  for (const char* name : {"out.png", "out.ppm"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_file(dir.file("screen.bin"), good_screen());
    write_file(dir.file(name), OLD_OUTPUT);
    fs::permissions(dir.file(name), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const ProcessResult r = view_test::run_view({dir.file("screen.bin"), dir.file(name)}, 8192);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.standard_error,
              "tessera-view: " + dir.file(name) + ": cannot write: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(read_file(dir.file(name)), OLD_OUTPUT);
    EXPECT_EQ(mode_of(dir.file(name)), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{name, "screen.bin"}));
  }
}

// Folders and files the viewer's user may or may not write, made by root when
// the tests run as root, for a run as the unprivileged user.
class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(shared_.binary().empty()) << "no temporary folder where uid " << UNPRIVILEGED_ID
                                           << " can run a copy of tessera-view:" << shared_.refusals();
    // The other user must reach into the test's folder and read the screen file.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    write_file(dir_.file("screen.bin"), good_screen());
    fs::permissions(dir_.file("screen.bin"), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir_.path() / "folder");
  }
  ProcessResult run(const std::string& output) {
    return view_test::run_unprivileged(shared_.binary(), {dir_.file("screen.bin"), dir_.file(output)});
  }
  // The build may lie where the other user cannot reach it; the copy and the
  // test's files lie where that user can.
  view_test::SharedViewer shared_;
  TempDir dir_{shared_.folder()};
};

// No temporary file can be made in a folder its user may not write; a file
// there that the user may write is written directly, as before.
TEST_F(Permissions, WritableFileInAFolderNotWritableIsWrittenDirectly) {
  write_file(dir_.file("folder/out.png"), OLD_OUTPUT);
  fs::permissions(dir_.file("folder/out.png"), fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                   ~fs::perms::others_exec);  // 0666
  const ino_t inode = inode_of(dir_.file("folder/out.png"));
  fs::permissions(dir_.path() / "folder", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);  // 0755
  if (geteuid() != 0) fs::permissions(dir_.path() / "folder", fs::perms::owner_write, fs::perm_options::remove);
  const ProcessResult r = run("folder/out.png");
  fs::permissions(dir_.path() / "folder", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(is_whole_png(dir_.file("folder/out.png"), 224, 288));
  EXPECT_EQ(inode_of(dir_.file("folder/out.png")), inode) << "the file was replaced, not written";
  EXPECT_EQ(directory_entries(dir_.path() / "folder"), std::vector<std::string>{"out.png"});
}

TEST_F(Permissions, NewFileInAFolderNotWritableCannotBeCreated) {
  if (geteuid() != 0) fs::permissions(dir_.path() / "folder", fs::perms::owner_write, fs::perm_options::remove);
  const ProcessResult r = run("folder/out.png");
  fs::permissions(dir_.path() / "folder", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error,
            "tessera-view: " + dir_.file("folder/out.png") + ": cannot create: " + std::strerror(EACCES) + "\n");
  EXPECT_TRUE(directory_entries(dir_.path() / "folder").empty());
}

// A file its user may not write is not replaced either, though the folder
// would take a new file.
TEST_F(Permissions, FileNotWritableInAWritableFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a folder another user may write";
  write_file(dir_.file("folder/out.png"), OLD_OUTPUT);
  fs::permissions(dir_.file("folder/out.png"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_.path() / "folder", fs::perms::all);
  const ProcessResult r = run("folder/out.png");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error,
            "tessera-view: " + dir_.file("folder/out.png") + ": cannot create: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(read_file(dir_.file("folder/out.png")), OLD_OUTPUT);
  EXPECT_EQ(directory_entries(dir_.path() / "folder"), std::vector<std::string>{"out.png"});
}

}  // namespace
