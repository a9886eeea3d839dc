// ctest label: files
// Output files that cannot be written whole: a full device, a file size
// limit, a directory in the way or missing, a pipe whose reader leaves. The
// screen file decides the exit status and is never left half-written; the
// preview is passed over. A regular file is there whole or not at all: one
// that was there before stays as it was. Devices, directories and pipes are
// never removed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

const char* const FULL_DEVICE = "/dev/full";
// What stands at an output's path before a run that must keep or replace it;
// its mode is one that a file made by the run would not have.
const std::string OLD_FILE = "an older file\n";
constexpr std::filesystem::perms OLD_FILE_PERMISSIONS =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read;

// Both outputs fail: the screen file does not fit under the limit. The
// progress output on standard error (about 4 KiB) still fits.
constexpr long long LIMIT_BELOW_SCREEN_FILE = 8192;
// Only the preview fails: the whole screen file fits, the preview does not.
constexpr long long LIMIT_BETWEEN_FILES = 100000;
static_assert(LIMIT_BELOW_SCREEN_FILE < static_cast<long long>(e2e::SCREEN_FILE_SIZE));
static_assert(LIMIT_BETWEEN_FILES > static_cast<long long>(e2e::SCREEN_FILE_SIZE));
static_assert(LIMIT_BETWEEN_FILES < static_cast<long long>(e2e::PREVIEW_FILE_SIZE));

bool is_character_device(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

bool is_fifo(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// What stands at an output's path before the run, and so what must be there
// after it.
enum class At {
  FILE_WRITTEN,        // nothing; afterwards the whole file
  NOTHING_LEFT,        // nothing; the file cannot be written whole, and nothing is left
  OLD_FILE_KEPT,       // an older file; the new one cannot be written whole, and the old one stays
  OLD_FILE_REPLACED,   // an older file; afterwards the whole new file
  MISSING_DIRECTORY,   // a path inside a directory that does not exist
  DIRECTORY,           // an empty directory, which stays
  FULL_DEVICE,         // a symbolic link to the full device, which stays
  PIPE_READ_WHOLE,     // a FIFO whose reader takes everything; the FIFO stays
  PIPE_READER_LEAVES,  // a FIFO whose reader leaves at the first bytes; the FIFO stays
};

struct OutputCase {
  const char* id;
  At preview, screen;
  long long limit = 0;          // RLIMIT_FSIZE of the run, 0 for none
  bool ignore_sigpipe = false;  // as a shell's `trap '' PIPE` would leave the program
  int exit_status = 0;          // -1 when a signal ends the run
  int signal = 0;
};

// Test names and messages show a case by its name.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.id; }

const OutputCase CASES[] = {
    {"ScreenFileOnAFullDevice", At::FILE_WRITTEN, At::FULL_DEVICE, 0, false, 1},
    {"FileLimitBelowTheScreenFile", At::NOTHING_LEFT, At::NOTHING_LEFT, LIMIT_BELOW_SCREEN_FILE, false, 1},
    {"FileLimitBelowTheScreenFileOverOldFiles", At::OLD_FILE_KEPT, At::OLD_FILE_KEPT, LIMIT_BELOW_SCREEN_FILE, false,
     1},
    {"FileLimitBetweenTheFiles", At::NOTHING_LEFT, At::FILE_WRITTEN, LIMIT_BETWEEN_FILES, false, 0},
    {"FileLimitBetweenTheFilesOverOldFiles", At::OLD_FILE_KEPT, At::OLD_FILE_REPLACED, LIMIT_BETWEEN_FILES, false, 0},
    {"PreviewOnAFullDevice", At::FULL_DEVICE, At::FILE_WRITTEN, 0, false, 0},
    {"ScreenPathIsADirectory", At::FILE_WRITTEN, At::DIRECTORY, 0, false, 1},
    {"PreviewNameIsADirectory", At::DIRECTORY, At::FILE_WRITTEN, 0, false, 0},
    {"PreviewInAMissingDirectory", At::MISSING_DIRECTORY, At::FILE_WRITTEN, 0, false, 0},
    {"ScreenFileInAMissingDirectory", At::FILE_WRITTEN, At::MISSING_DIRECTORY, 0, false, 1},
    {"ScreenFileOnAPipeReadWhole", At::FILE_WRITTEN, At::PIPE_READ_WHOLE, 0, false, 0},
    // The default action of SIGPIPE ends the program at the failing write,
    // as it ends any program whose reader has gone; a shell reports 141.
    {"ScreenFileOnAPipeWhoseReaderLeaves", At::FILE_WRITTEN, At::PIPE_READER_LEAVES, 0, false, -1, SIGPIPE},
    {"ScreenFileOnAPipeWhoseReaderLeavesWithSigpipeIgnored", At::FILE_WRITTEN, At::PIPE_READER_LEAVES, 0, true, 1},
};

// The read end of a FIFO, opened before the program opens it for writing,
// with the pipe's capacity at its least, so that a reader that leaves at the
// first bytes leaves before the screen file (9,074 bytes) can have gone in.
class PipeReader {
 public:
  PipeReader(const std::string& path, bool read_whole) {
    // Close-on-exec: a read end that the program inherited would keep the
    // pipe open for it after the reader has left.
    if (mkfifo(path.c_str(), 0600) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    capacity_ = fcntl(fd_, F_SETPIPE_SZ, 4096);
    thread_ = std::thread([this, read_whole] { take(read_whole); });
  }
  ~PipeReader() { finish(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // The pipe holds less than a screen file, or nothing can be said.
  bool small() const { return fd_ >= 0 && capacity_ > 0 && capacity_ < static_cast<long>(e2e::SCREEN_FILE_SIZE); }

  // Ends the reader (should the program never have opened the FIFO) and gives
  // what it read.
  const std::string& finish() {
    if (thread_.joinable()) {
      const char stop = 0;
      if (::write(stop_[1], &stop, 1) != 1) {
      }
      thread_.join();
    }
    for (int* fd : {&fd_, &stop_[0], &stop_[1]})
      if (*fd >= 0) ::close(*fd), *fd = -1;
    return bytes_;
  }

 private:
  // Until the writer closes (read gives 0), or at its first bytes when the
  // reader leaves; the stop pipe wakes it should the writer never come.
  void take(bool read_whole) {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) return;
      // What the writer left in the pipe is read before a stop is heeded: the
      // program may have ended with its last bytes still in there.
      if (fds[0].revents == 0 && fds[1].revents != 0) return;
      if (!read_whole) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) return;
      if (n > 0) bytes_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int fd_ = -1;
  int stop_[2] = {-1, -1};
  long capacity_ = -1;
  std::string bytes_;
  std::thread thread_;
};

// Sets the disposition of SIGPIPE that the program inherits, for one run.
class SigpipeDisposition {
 public:
  explicit SigpipeDisposition(bool ignore) {
    struct sigaction action {};
    action.sa_handler = ignore ? SIG_IGN : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &saved_);
  }
  ~SigpipeDisposition() { sigaction(SIGPIPE, &saved_, nullptr); }
  SigpipeDisposition(const SigpipeDisposition&) = delete;
  SigpipeDisposition& operator=(const SigpipeDisposition&) = delete;

 private:
  struct sigaction saved_ {};
};

// A picture converted once, unhindered; every failing run is judged against
// its two files.
class FailingOutputs : public ::testing::TestWithParam<OutputCase> {
 protected:
  static void SetUpTestSuite() {
    input_dir_ = std::make_unique<TempDir>();
    std::string picture = e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT);
    for (int y = 0; y < e2e::PICTURE_HEIGHT; ++y)
      for (int x = 0; x < e2e::PICTURE_WIDTH; ++x) {
        picture += static_cast<char>(x + y);
        picture += static_cast<char>(x * 3 ^ y);
        picture += static_cast<char>(255 - y);
      }
    write_file(input_dir_->file("in.ppm"), picture);

    TempDir out;
    const ProcessResult r = run_process(TESSERA_BINARY, {input_base(), out.file("preview"), out.file("screen.bin")});
    reference_status_ = r.exit_status;
    reference_screen_ = read_file(out.file("screen.bin"));
    reference_preview_ = read_file(out.file("preview.ppm"));
  }
  static void TearDownTestSuite() { input_dir_.reset(); }

  static std::string input_base() { return input_dir_->file("in"); }

  static std::unique_ptr<TempDir> input_dir_;
  static int reference_status_;
  static std::string reference_screen_;
  static std::string reference_preview_;
};

std::unique_ptr<TempDir> FailingOutputs::input_dir_;
int FailingOutputs::reference_status_ = -1;
std::string FailingOutputs::reference_screen_;
std::string FailingOutputs::reference_preview_;

// Makes what the case puts at an output's path; gives the path to name on
// the command line (the preview's without ".ppm").
std::string prepare(const TempDir& dir, At at, const std::string& name, const std::string& suffix,
                    std::unique_ptr<PipeReader>& reader) {
  const std::string path = dir.file(name + suffix);
  switch (at) {
    case At::MISSING_DIRECTORY: return dir.file("missing/" + name);
    case At::DIRECTORY: std::filesystem::create_directory(path); break;
    case At::FULL_DEVICE: std::filesystem::create_symlink(FULL_DEVICE, path); break;
    case At::PIPE_READ_WHOLE:
    case At::PIPE_READER_LEAVES: reader = std::make_unique<PipeReader>(path, at == At::PIPE_READ_WHOLE); break;
    case At::OLD_FILE_KEPT:
    case At::OLD_FILE_REPLACED:
      write_file(path, OLD_FILE);
      std::filesystem::permissions(path, OLD_FILE_PERMISSIONS);
      break;
    case At::FILE_WRITTEN:
    case At::NOTHING_LEFT: break;
  }
  return dir.file(name);
}

// What the run must have left at an output's path.
void expect_left(At at, const std::string& path, const std::string& reference, const std::string& piped) {
  switch (at) {
    case At::FILE_WRITTEN: EXPECT_TRUE(read_file(path) == reference) << path << " is not the whole file"; break;
    case At::NOTHING_LEFT: EXPECT_FALSE(file_exists(path)) << path; break;
    case At::OLD_FILE_KEPT:
      EXPECT_EQ(read_file(path), OLD_FILE) << path;
      EXPECT_EQ(std::filesystem::status(path).permissions(), OLD_FILE_PERMISSIONS) << path;
      break;
    case At::OLD_FILE_REPLACED:
      EXPECT_TRUE(read_file(path) == reference) << path << " is not the whole file";
      EXPECT_EQ(std::filesystem::status(path).permissions(), OLD_FILE_PERMISSIONS) << path;
      break;
    case At::MISSING_DIRECTORY: break;  // the listing shows that nothing was made
    case At::DIRECTORY:
      EXPECT_TRUE(std::filesystem::is_directory(path));
      EXPECT_TRUE(std::filesystem::is_empty(path));
      break;
    case At::FULL_DEVICE:
      EXPECT_TRUE(std::filesystem::is_symlink(path));
      EXPECT_EQ(std::filesystem::read_symlink(path), FULL_DEVICE);
      EXPECT_TRUE(is_character_device(FULL_DEVICE));
      break;
    case At::PIPE_READ_WHOLE:
      EXPECT_TRUE(is_fifo(path));
      EXPECT_TRUE(piped == reference) << "the reader got " << piped.size() << " bytes, not the whole file";
      break;
    case At::PIPE_READER_LEAVES: EXPECT_TRUE(is_fifo(path)); break;
  }
}

bool stands_after(At at) { return at != At::NOTHING_LEFT && at != At::MISSING_DIRECTORY; }

TEST_P(FailingOutputs, ScreenFileDecidesTheStatusAndNothingHalfWrittenStays) {
  const OutputCase& c = GetParam();
  ASSERT_EQ(reference_status_, 0);
  ASSERT_EQ(reference_screen_.size(), e2e::SCREEN_FILE_SIZE);
  ASSERT_EQ(reference_preview_.size(), e2e::PREVIEW_FILE_SIZE);
  if ((c.preview == At::FULL_DEVICE || c.screen == At::FULL_DEVICE) && !is_character_device(FULL_DEVICE))
    GTEST_SKIP() << FULL_DEVICE << " is not a character device here";

  TempDir dir;
  std::unique_ptr<PipeReader> reader;
  const std::string preview_base = prepare(dir, c.preview, "preview", ".ppm", reader);
  const std::string screen_path = prepare(dir, c.screen, "screen.bin", "", reader);
  if (c.screen == At::PIPE_READER_LEAVES) {
    ASSERT_TRUE(reader->small()) << "the pipe cannot be made smaller than the screen file here";
  }
  ProcessResult r;
  {
    SigpipeDisposition sigpipe(c.ignore_sigpipe);
    r = run_process(TESSERA_BINARY, {input_base(), preview_base, screen_path}, "", c.limit);
  }
  const std::string piped = reader ? reader->finish() : std::string();

  EXPECT_EQ(r.exit_status, c.exit_status);
  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.standard_output, "");
  // Only the progress lines, to the last one: no message of the program's own.
  EXPECT_TRUE(e2e::is_complete_progress(r.standard_error));

  std::vector<std::string> entries;
  if (stands_after(c.preview)) entries.push_back("preview.ppm");
  if (stands_after(c.screen)) entries.push_back("screen.bin");
  EXPECT_EQ(directory_entries(dir.path()), entries);
  expect_left(c.preview, preview_base + ".ppm", reference_preview_, piped);
  expect_left(c.screen, screen_path, reference_screen_, piped);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingOutputs, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.id; });

// A disk with no inode left: no temporary file can be made (ENOSPC), so the
// run fails as any other failed write, and both old files stay as they were,
// rather than being cut short by a write in their place. Made as a small
// file system in a mount namespace of the test's own, so it needs root.
TEST_F(FailingOutputs, DiskWithNoInodeLeftKeepsTheOldFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system";
  TempDir dir;
  const std::string full = dir.file("full");
  std::filesystem::create_directory(full);
  constexpr int SKIPPED = 77;
  // In the child: mount, fill, run tessera, judge; the exit status tells.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tessera-test", full.c_str(), "tmpfs", 0, "size=4m,nr_inodes=16") != 0)
      _exit(SKIPPED);
    write_file(full + "/preview.ppm", OLD_FILE);
    write_file(full + "/screen.bin", OLD_FILE);
    for (int n = 0;; ++n) {
      const int fd = ::open((full + "/filler" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) {
        if (errno != ENOSPC) _exit(10);
        break;
      }
      ::close(fd);
    }
    const ProcessResult r = run_process(TESSERA_BINARY, {input_base(), full + "/preview", full + "/screen.bin"});
    if (r.exit_status != 1) _exit(11);
    if (read_file(full + "/screen.bin") != OLD_FILE) _exit(12);
    if (read_file(full + "/preview.ppm") != OLD_FILE) _exit(13);
    for (const std::string& name : directory_entries(full))
      if (name[0] == '.') _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == SKIPPED) GTEST_SKIP() << "no mount namespace or tmpfs here";
  // 11: the exit status; 12, 13: a file changed; 14: a temporary file left.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// Old outputs with a second name are written in place (every name must see
// the new picture); one that cannot be written whole keeps its old bytes,
// under both names. The screen file still decides the exit status.
struct InPlaceCase {
  const char* id;
  long long limit;
  bool preview_written, screen_written;
  int exit_status;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.id; }

const InPlaceCase IN_PLACE_CASES[] = {
    {"NoLimit", 0, true, true, 0},
    {"LimitBetweenTheFiles", LIMIT_BETWEEN_FILES, false, true, 0},
    {"LimitBelowTheScreenFile", LIMIT_BELOW_SCREEN_FILE, false, false, 1},
};

class InPlaceOverLinkedOldFiles : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceOverLinkedOldFiles, KeepTheOldBytesOrTakeTheWholeNewFile) {
  const InPlaceCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  const std::string old_preview(e2e::PREVIEW_FILE_SIZE, 'p');
  const std::string old_screen(7000, 's');
  write_file(dir.file("out.ppm"), old_preview);
  write_file(dir.file("out.bin"), old_screen);
  std::filesystem::create_hard_link(dir.path() / "out.ppm", dir.path() / "other.ppm");
  std::filesystem::create_hard_link(dir.path() / "out.bin", dir.path() / "other.bin");
  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file("in"), dir.file("out"), dir.file("out.bin")}, "", c.limit);
  EXPECT_EQ(r.exit_status, c.exit_status) << r.standard_error;
  const std::string preview = read_file(dir.file("out.ppm"));
  const std::string screen = read_file(dir.file("out.bin"));
  if (c.preview_written) {
    EXPECT_EQ(preview.size(), e2e::PREVIEW_FILE_SIZE);
    EXPECT_NE(preview, old_preview);
  } else {
    EXPECT_EQ(preview, old_preview);
  }
  if (c.screen_written) {
    EXPECT_TRUE(e2e::is_well_formed_screen_file(screen));
  } else {
    EXPECT_EQ(screen, old_screen);
  }
  EXPECT_EQ(read_file(dir.file("other.ppm")), preview);
  EXPECT_EQ(read_file(dir.file("other.bin")), screen);
  EXPECT_EQ(directory_entries(dir.path()),
            (std::vector<std::string>{"in.ppm", "other.bin", "other.ppm", "out.bin", "out.ppm"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceOverLinkedOldFiles, ::testing::ValuesIn(IN_PLACE_CASES),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return info.param.id; });

}  // namespace
