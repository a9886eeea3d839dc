// The one way of writing an output file: into a temporary file beside it,
// renamed over the name once whole. What the programs show of it is in the
// end-to-end tests; here, the module's own promises.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/file_identity.h"
#include "image/output_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The three calls run without checks in between, so a failed open still goes through write and
// finish. The result therefore rests on finish returning false after an earlier failure, and error
// is copied only after finish, when a failure from any of the steps can show in it.
bool write_whole(const std::string& path, const std::string& bytes, int* error = nullptr) {
  OutputFile file = output_file_open(path.c_str());
  output_file_write(file, bytes.data(), bytes.size());
  const bool whole = output_file_finish(file);
  if (error != nullptr) *error = file.error;
  return whole;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat gives 0, so a missing file reads the same as one with mode 0000.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// GoogleTest builds a new fixture for each test, so each has its own dir_ and can compare the
// whole folder listing without seeing another test's files.
class OutputFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(OutputFileTest, NewFileIsWrittenWholeAndNothingElseIsLeft) {
  ASSERT_TRUE(write_whole(path("out.bin"), "new bytes"));
  EXPECT_EQ(read_file(path("out.bin")), "new bytes");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, WhileOpenTheNameStillHoldsTheOldFile) {
  write_file(path("out.bin"), "old");
  OutputFile file = output_file_open(path("out.bin").c_str());
  ASSERT_TRUE(file.ok);
  EXPECT_TRUE(file.replacing);
  output_file_write(file, "new", 3);
  // Without the flush the three bytes could still sit in the stream's buffer, and the old content
  // below would prove nothing about where they go.
  std::fflush(file.stream.get());
  EXPECT_EQ(read_file(path("out.bin")), "old");
  EXPECT_EQ(directory_entries(dir_.path()).size(), 2u) << "no temporary file beside the name";
  ASSERT_TRUE(output_file_finish(file));
  EXPECT_EQ(read_file(path("out.bin")), "new");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

// An encoder that fails clears ok: the old file stays, the temporary goes.
TEST_F(OutputFileTest, WriteGivenUpLeavesTheOldFile) {
  write_file(path("out.bin"), "old");
  OutputFile file = output_file_open(path("out.bin").c_str());
  ASSERT_TRUE(file.ok);
  output_file_write(file, "partial", 7);
  // The write itself went through, so finish has only the cleared flag to tell it that the file
  // must not take the name.
  file.ok = false;
  EXPECT_FALSE(output_file_finish(file));
  EXPECT_EQ(read_file(path("out.bin")), "old");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, NewFileModeIsWhatTheUmaskLeavesOf0666) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    // The mask is printed in decimal (022 gives new18, 077 gives new63), so each round makes a
    // file of its own. Reusing one name would test a replacement, which keeps the old mode.
    const std::string name = path("new" + std::to_string(mask));
    const mode_t saved = umask(mask);
    const bool whole = write_whole(name, "x");
    // The umask belongs to the whole process and a failing ASSERT returns at once, so it is put
    // back before the result is checked. Mask 022 leaves 0644, 077 leaves 0600 and 0 leaves 0666.
    umask(saved);
    ASSERT_TRUE(whole);
    EXPECT_EQ(mode_of(name), 0666 & ~mask);
  }
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsBitsAndItsOwner) {
  // No umask can turn 0666 into 0755, as it only takes bits away, so at least that mode must come
  // from the old file.
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}, mode_t{0755}, mode_t{0640}}) {
    SCOPED_TRACE(mode);
    write_file(path("out.bin"), "old");
    ASSERT_EQ(chmod(path("out.bin").c_str(), mode), 0);
    ASSERT_TRUE(write_whole(path("out.bin"), "new"));
    EXPECT_EQ(mode_of(path("out.bin")), mode);
  }
  // Giving a file to another user needs privilege. Run as an ordinary user, the test ends after
  // the modes.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path("out.bin").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(write_whole(path("out.bin"), "newer"));
    struct stat info {};
    ASSERT_EQ(stat(path("out.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
}

TEST_F(OutputFileTest, LinkChainIsFollowedAndTheLinksStay) {
  fs::create_directory(dir_.path() / "sub");
  write_file(path("sub/real"), "old");
  // A relative target counts from the folder that holds the link: first leads to sub/near, and
  // that to sub/real. Taking "real" from the top folder would miss the file.
  fs::create_symlink("real", dir_.path() / "sub/near");    // relative, within sub
  fs::create_symlink("sub/near", dir_.path() / "first");  // relative, into sub
  ASSERT_TRUE(write_whole(path("first"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "first"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "sub/near"));
  EXPECT_EQ(read_file(path("sub/real")), "new");
  EXPECT_EQ(directory_entries(dir_.path() / "sub"), (std::vector<std::string>{"near", "real"}));
}

TEST_F(OutputFileTest, LinksThatLoopFailAsFopenDoes) {
  fs::create_symlink("b", dir_.path() / "a");
  fs::create_symlink("a", dir_.path() / "b");
  int error = 0;
  EXPECT_FALSE(write_whole(path("a"), "x", &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(directory_entries(dir_.path()), (std::vector<std::string>{"a", "b"}));
}

// The names under /proc that /dev/stdout leads to stand for a stream: it is
// written as it is, whatever file lies behind it.
TEST_F(OutputFileTest, OpenFileOfTheProcessIsWrittenDirectly) {
  write_file(path("behind.bin"), "old");
  const int fd = open(path("behind.bin").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The identity is taken before the write because a rename would put a different file under the
  // same name, which the content alone could not show.
  const FileIdentity before = file_identity_at(path("behind.bin").c_str());
  ASSERT_TRUE(write_whole("/proc/self/fd/" + std::to_string(fd), "new"));
  // The /proc name exists only while the descriptor is open, so closing waits until the write is
  // over.
  close(fd);
  EXPECT_EQ(read_file(path("behind.bin")), "new");
  EXPECT_TRUE(same_file(before, file_identity_at(path("behind.bin").c_str()))) << "the file was replaced";
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"behind.bin"});
}

TEST_F(OutputFileTest, MissingFolderFailsWithItsErrorAndMakesNothing) {
  int error = 0;
  EXPECT_FALSE(write_whole(path("missing/out.bin"), "x", &error));
  EXPECT_EQ(error, ENOENT);
  // An empty listing shows that neither the missing folder nor a temporary file was made.
  EXPECT_TRUE(directory_entries(dir_.path()).empty());
}

using OutputFileDeathTest = OutputFileTest;

// Past a file-size limit the first failure is EFBIG; the old file stays byte
// for byte with its mode, and no temporary file is left.
TEST_F(OutputFileDeathTest, FailedWriteKeepsTheOldFile) {
  write_file(path("out.bin"), "old");
  ASSERT_EQ(chmod(path("out.bin").c_str(), 0640), 0);
  const std::string target = path("out.bin");
  // This runs in the death test's own process, so the ignored signal and the lowered limit never
  // reach the other tests. SIGXFSZ would by default end the process before write could return
  // EFBIG.
  const auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &cap);
    int error = 0;
    // 100000 bytes cannot fit under the 4096 limit, so success is exit code 1 and a wrong error is
    // 2. _Exit runs no destructors, so the child leaves dir_ for the parent to inspect.
    if (write_whole(target, std::string(100000, 'n'), &error)) std::_Exit(1);
    if (error != EFBIG) std::_Exit(2);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

}  // namespace
