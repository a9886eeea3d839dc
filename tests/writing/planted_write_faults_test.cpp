// ctest label: files
// What a write that cannot finish leaves, on each way a file is written: a
// replacement, and the old file written in place (a file with a second name,
// and another user's file in a folder that user may not write). Every case
// ends with the old file byte for byte or the whole new one, nothing beside
// it, and the writer saying which.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "file_identity/file_identity.h"
#include "support/planted_faults.h"
#include "writing/output_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
constexpr std::size_t NEW_BYTES = 9074;  // a screen file
constexpr std::size_t PART_WAY = 4096;   // where a planted fault strikes a write
constexpr int SKIPPED = 77;

std::string bytes_of(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

enum class Way { REPLACE, IN_PLACE_LINKED, IN_PLACE_CLOSED_FOLDER };
const char* way_name(Way way) {
  switch (way) {
    case Way::REPLACE: return "Replace";
    case Way::IN_PLACE_LINKED: return "InPlaceLinked";
    case Way::IN_PLACE_CLOSED_FOLDER: return "InPlaceClosedFolder";
  }
  return "";
}

// What the file must hold afterwards.
enum class Left { OLD, NEW, OLD_OR_NEW, EMPTY };

// The child's exit status: how the write ended, by the writer's own word.
enum ChildStatus {
  CHILD_WRITTEN = 0,
  CHILD_NOT_WRITTEN = 1,
  CHILD_LEFT_EMPTY = 2,
  CHILD_SETUP_FAILED = 3,
  CHILD_WRONG_BYTES = 4,
  CHILD_LEFT_A_FILE = 5,
};

struct FailureCase {
  const char* id;
  bool needs_root;                       // to mount a small file system
  std::function<bool()> in_child;        // sets the fault up in the child; false: cannot here
  Left replaced, in_place;               // what each way leaves
  int signal_number;                     // the signal that ends the child, 0 when it exits
  std::size_t small_disk_bytes;          // > 0: the folder is a tmpfs that small, filled before the write
};


bool size_limit() {
  // As tessera and tessera-view do: past the limit a write fails, EFBIG.
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit cap{8192, 8192};
  return setrlimit(RLIMIT_FSIZE, &cap) == 0;
}
bool plant(OutputStep step, int error, std::size_t after = 0, int signal_number = 0) {
  output_fault_plant(step, error, after, signal_number);
  return true;
}

const FailureCase FAILURE_CASES[] = {
    {"FileSizeLimit", false, size_limit, Left::OLD, Left::OLD, 0, 0},
    {"DiskFullPartWay", false, [] { return plant(STEP_WRITE, ENOSPC, PART_WAY); }, Left::OLD, Left::OLD, 0, 0},
    // Only a write in place reserves its length; a replacement meets a full
    // disk in its temporary file.
    {"DiskFullAtReserve", false, [] { return plant(STEP_RESERVE, ENOSPC); }, Left::NEW, Left::OLD, 0, 0},
    {"SyncFails", false, [] { return plant(STEP_SYNC, EIO); }, Left::OLD, Left::OLD, 0, 0},
    {"RenameFails", false, [] { return plant(STEP_RENAME, EIO); }, Left::OLD, Left::NEW, 0, 0},
    // The old bytes cannot go back either: only then is the file emptied.
    {"WriteAndRestoreFail", false,
     [] { return plant(STEP_WRITE, EIO, PART_WAY) && plant(STEP_WRITE, EIO, 0); }, Left::OLD, Left::EMPTY, 0, 0},
    // A replacement ends with the signal before the rename; a write in place
    // holds the signal until the file is whole.
    {"TerminatedMidWrite", false, [] { return plant(STEP_WRITE, 0, PART_WAY, SIGTERM); }, Left::OLD,
     Left::OLD_OR_NEW, SIGTERM, 0},
    {"InterruptedMidWrite", false, [] { return plant(STEP_WRITE, 0, PART_WAY, SIGINT); }, Left::OLD,
     Left::OLD_OR_NEW, SIGINT, 0},
    {"HungUpMidWrite", false, [] { return plant(STEP_WRITE, 0, PART_WAY, SIGHUP); }, Left::OLD, Left::OLD_OR_NEW,
     SIGHUP, 0},
    // A real full disk: a small tmpfs, filled up but for a few blocks.
    {"RealFullDisk", true, [] { return true; }, Left::OLD, Left::OLD_OR_NEW, 0, 64 * 1024},
};

// Old files shorter than, as long as and longer than the new one.
const std::size_t OLD_SIZES[] = {7000, NEW_BYTES, 20000};

struct Param {
  FailureCase failure;
  Way way;
  std::size_t old_size;
};

void PrintTo(const Param& p, std::ostream* out) { *out << p.failure.id << " " << p.old_size; }

std::vector<Param> all_params() {
  std::vector<Param> all;
  for (const FailureCase& f : FAILURE_CASES)
    for (const Way way : {Way::REPLACE, Way::IN_PLACE_LINKED, Way::IN_PLACE_CLOSED_FOLDER})
      for (const std::size_t size : OLD_SIZES) all.push_back({f, way, size});
  return all;
}

// Fills the file system of folder until it has no room for one more block.
bool fill(const fs::path& folder) {
  const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  const std::string byte(1, 'f');
  while (write(fd, byte.data(), 1) > 0) {
  }
  close(fd);
  return true;
}

class WriteThatCannotFinish : public ::testing::TestWithParam<Param> {};

TEST_P(WriteThatCannotFinish, LeavesTheOldFileOrTheWholeNewOneAndNothingBeside) {
  const Param& p = GetParam();
  const bool root = geteuid() == 0;
  if ((p.failure.needs_root || p.way == Way::IN_PLACE_CLOSED_FOLDER) && !root) GTEST_SKIP() << "needs root";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  const std::string old_bytes = bytes_of(p.old_size, 1);
  const std::string new_bytes = bytes_of(NEW_BYTES, 2);
  const std::string target = (folder / "out.bin").string();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child makes the case (in its own mount namespace where it mounts),
    // writes, and tells by its exit status what the writer said.
    if (p.failure.small_disk_bytes > 0) {
      const std::string options = "size=" + std::to_string(p.failure.small_disk_bytes);
      if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tessera-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        std::_Exit(SKIPPED);
      chmod(folder.c_str(), 0755);
    }
    write_file(target, old_bytes);
    if (p.way == Way::IN_PLACE_LINKED) fs::create_hard_link(target, folder / "other.bin");
    if (p.way == Way::IN_PLACE_CLOSED_FOLDER) chmod(target.c_str(), 0666);
    if (p.failure.small_disk_bytes > 0 && !fill(folder)) std::_Exit(CHILD_SETUP_FAILED);
    if (p.way == Way::IN_PLACE_CLOSED_FOLDER) {
      chmod(folder.c_str(), 0555);
      if (setgid(NOGROUP) != 0 || setuid(NOBODY) != 0) std::_Exit(SKIPPED);
      if (access(target.c_str(), W_OK) != 0) std::_Exit(SKIPPED);  // the test's folder is closed to others
    }
    ::signal(p.failure.signal_number != 0 ? p.failure.signal_number : SIGTERM, SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!p.failure.in_child()) std::_Exit(SKIPPED);
    OutputFile file;
    if (output_file_open(file, target.c_str())) {
      const OutputWay expected = p.way == Way::REPLACE ? OUTPUT_REPLACING : OUTPUT_IN_PLACE;
      if (file.way != expected) std::_Exit(CHILD_SETUP_FAILED);
      output_file_write(file, new_bytes.data(), new_bytes.size());
      output_file_finish(file);
    }
    const int said = output_written(file.outcome)             ? CHILD_WRITTEN
                     : file.outcome.done == OUTPUT_LEFT_EMPTY ? CHILD_LEFT_EMPTY
                                                              : CHILD_NOT_WRITTEN;
    if (p.failure.small_disk_bytes > 0) {
      // The small disk goes with this namespace: judged here.
      const std::string now = read_file(target);
      if (now != (said == CHILD_WRITTEN ? new_bytes : old_bytes)) std::_Exit(CHILD_WRONG_BYTES);
      std::vector<std::string> expected{"filler", "out.bin"};
      if (p.way == Way::IN_PLACE_LINKED) expected.insert(expected.begin() + 1, "other.bin");
      if (directory_entries(folder) != expected) std::_Exit(CHILD_LEFT_A_FILE);
    }
    std::_Exit(said);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == SKIPPED) GTEST_SKIP() << "this system cannot make the case";
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == CHILD_SETUP_FAILED);
  if (p.failure.small_disk_bytes > 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), CHILD_WRONG_BYTES) << "neither the old file nor the whole new one";
    EXPECT_NE(WEXITSTATUS(status), CHILD_LEFT_A_FILE) << "a file was left beside it";
    const Left left = p.way == Way::REPLACE ? p.failure.replaced : p.failure.in_place;
    if (left == Left::OLD) {
      EXPECT_EQ(WEXITSTATUS(status), CHILD_NOT_WRITTEN);
    }
    return;
  }
  chmod(folder.c_str(), 0755);

  const Left left = p.way == Way::REPLACE ? p.failure.replaced : p.failure.in_place;
  const std::string now = read_file(target);
  const bool is_old = now == old_bytes;
  const bool is_new = now == new_bytes;
  if (p.failure.signal_number != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal did not end the write";
    EXPECT_EQ(WTERMSIG(status), p.failure.signal_number);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
  }
  switch (left) {
    case Left::OLD:
      EXPECT_TRUE(is_old) << "the old file changed: " << now.size() << " bytes";
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), CHILD_NOT_WRITTEN);
      }
      break;
    case Left::NEW:
      EXPECT_TRUE(is_new) << now.size() << " bytes";
      EXPECT_EQ(WEXITSTATUS(status), CHILD_WRITTEN);
      break;
    case Left::OLD_OR_NEW:
      EXPECT_TRUE(is_old || is_new) << "neither old nor new: " << now.size() << " bytes";
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), is_new ? CHILD_WRITTEN : CHILD_NOT_WRITTEN);
      }
      break;
    case Left::EMPTY:
      EXPECT_EQ(now, "");
      EXPECT_EQ(WEXITSTATUS(status), CHILD_LEFT_EMPTY);
      break;
  }
  const std::vector<std::string> expected_entries =
      p.way == Way::IN_PLACE_LINKED ? std::vector<std::string>{"other.bin", "out.bin"}
                                    : std::vector<std::string>{"out.bin"};
  EXPECT_EQ(directory_entries(folder), expected_entries) << "a file was left beside it";
  if (p.way == Way::IN_PLACE_LINKED) {
    EXPECT_EQ(read_file((folder / "other.bin").string()), now);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteThatCannotFinish, ::testing::ValuesIn(all_params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           return std::string(info.param.failure.id) + way_name(info.param.way) + "Old" +
                                  std::to_string(info.param.old_size);
                         });

// Once the new file holds the name, a folder that cannot be synced is told,
// not taken for a failure: the old file is gone already.
TEST(OutputAfterRename, UnsyncedFolderIsAWarningOnAWrittenFile) {
  TempDir dir;
  write_file(dir.file("out.bin"), "old");
  output_fault_plant(STEP_SYNC_FOLDER, EIO);
  OutputFile file;
  ASSERT_TRUE(output_file_open(file, dir.file("out.bin").c_str()));
  output_file_write(file, "new", 3);
  const bool written = output_file_finish(file);
  output_faults_clear();
  EXPECT_TRUE(written);
  EXPECT_EQ(file.outcome.done, OUTPUT_REPLACED);
  EXPECT_TRUE(file.outcome.folder_unsynced);
  EXPECT_EQ(read_file(dir.file("out.bin")), "new");
  EXPECT_NE(output_warning_text(file.outcome).find("folder could not be synced"), std::string::npos);
}

// The writer's word on what it did, for each way.
TEST(OutputOutcome, SaysHowTheFileWasWritten) {
  TempDir dir;
  const auto outcome_of = [&](const std::string& path) {
    OutputFile file;
    output_file_open(file, path.c_str());
    output_file_write(file, "x", 1);
    output_file_finish(file);
    return file.outcome;
  };
  EXPECT_EQ(outcome_of(dir.file("new.bin")).done, OUTPUT_REPLACED);
  write_file(dir.file("linked.bin"), "old");
  fs::create_hard_link(dir.path() / "linked.bin", dir.path() / "second.bin");
  EXPECT_EQ(outcome_of(dir.file("linked.bin")).done, OUTPUT_WRITTEN_IN_PLACE);
  EXPECT_EQ(read_file(dir.file("second.bin")), "x");
  EXPECT_EQ(outcome_of("/dev/null").done, OUTPUT_STREAMED);
  const OutputOutcome missing = outcome_of(dir.file("missing/out.bin"));
  EXPECT_EQ(missing.done, OUTPUT_NOT_WRITTEN);
  EXPECT_EQ(missing.step, STEP_OPEN);
  EXPECT_EQ(output_failure_text(missing), std::string("cannot create: ") + std::strerror(ENOENT));
}

// A name swapped for another file between its check and the opening in
// place is refused: neither file is written.
TEST(OutputInPlace, NameSwappedBeforeTheOpenIsRefused) {
  TempDir dir;
  write_file(dir.file("out.bin"), "old");
  fs::create_hard_link(dir.path() / "out.bin", dir.path() / "other.bin");
  write_file(dir.file("intruder.bin"), "intruder");
  static std::string from, to;
  from = dir.file("intruder.bin");
  to = dir.file("out.bin");
  output_fault_before_open([](void*) { std::rename(from.c_str(), to.c_str()); }, nullptr);
  OutputFile file;
  const bool opened = output_file_open(file, dir.file("out.bin").c_str());
  output_faults_clear();
  EXPECT_FALSE(opened);
  EXPECT_EQ(file.outcome.step, STEP_CHANGED);
  EXPECT_EQ(read_file(dir.file("out.bin")), "intruder");
  EXPECT_EQ(read_file(dir.file("other.bin")), "old");
}

// A given-up write in place touches nothing: the new bytes were only
// gathered.
TEST(OutputInPlace, GivenUpWriteLeavesTheOldBytes) {
  TempDir dir;
  write_file(dir.file("out.bin"), "old bytes");
  fs::create_hard_link(dir.path() / "out.bin", dir.path() / "other.bin");
  {
    OutputFile file;
    ASSERT_TRUE(output_file_open(file, dir.file("out.bin").c_str()));
    ASSERT_EQ(file.way, OUTPUT_IN_PLACE);
    output_file_write(file, "new", 3);
  }
  EXPECT_EQ(read_file(dir.file("out.bin")), "old bytes");
}

// Inode flags: chattr's, where the file system and the user can set them.
int flags_of(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags;
}
bool set_flags(const std::string& path, int add) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= add, true) &&
                   ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return set;
}

TEST(OutputInodeFlags, ReplacedFileKeepsNoDumpAndNoAccessTime) {
  TempDir dir;
  write_file(dir.file("out.bin"), "old");
  const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
  if (!set_flags(dir.file("out.bin"), wanted)) GTEST_SKIP() << "this file system takes no inode flags";
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    output_file_allow_anonymous(anonymous);
    const FileIdentity before = file_identity_at(dir.file("out.bin").c_str());
    OutputFile file;
    ASSERT_TRUE(output_file_open(file, dir.file("out.bin").c_str()));
    output_file_write(file, "new", 3);
    ASSERT_TRUE(output_file_finish(file));
    EXPECT_EQ(read_file(dir.file("out.bin")), "new");
    EXPECT_FALSE(same_file(before, file_identity_at(dir.file("out.bin").c_str()))) << "not replaced";
    EXPECT_EQ(flags_of(dir.file("out.bin")) & wanted, wanted);
  }
  output_file_allow_anonymous(true);
}

// An append-only folder lets no entry go, so no temporary name is made
// there: an old file is written in place, a new one linked in whole.
TEST(OutputAppendOnlyFolder, WritesWithoutLeavingATemporaryName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a folder append-only";
  TempDir dir;
  const fs::path folder = dir.path() / "log";
  fs::create_directory(folder);
  write_file((folder / "old.bin").string(), "old");
  if (!set_flags(folder.string(), FS_APPEND_FL)) GTEST_SKIP() << "this file system has no append-only folders";
  struct Undo {
    std::string path;
    ~Undo() {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_APPEND_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    }
  } undo{folder.string()};
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    output_file_allow_anonymous(anonymous);
    const std::string made = anonymous ? "made.bin" : "made-named.bin";
    for (const std::string& name : {std::string("old.bin"), made}) {
      OutputFile file;
      ASSERT_TRUE(output_file_open(file, (folder / name).c_str())) << name;
      output_file_write(file, "new", 3);
      EXPECT_TRUE(output_file_finish(file)) << name << ": " << output_failure_text(file.outcome);
      EXPECT_EQ(read_file((folder / name).string()), "new");
    }
  }
  output_file_allow_anonymous(true);
  EXPECT_EQ(directory_entries(folder), (std::vector<std::string>{"made-named.bin", "made.bin", "old.bin"}));
}

}  // namespace
