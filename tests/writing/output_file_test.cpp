// ctest label: files
// The one way of writing an output file: into a temporary file beside it,
// renamed over the name once whole, or the old file written in place where a
// replacement could not keep what it has. What the programs show of it is in
// the end-to-end tests; here, the module's own promises, with the temporary
// file both anonymous and named.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#if defined(TESSERA_TEST_HAVE_ACL)
#include <acl/libacl.h>
#include <sys/acl.h>
#endif

#include "file_identity/file_identity.h"
#include "writing/output_file.h"
#include "writing/pending_temporary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
constexpr gid_t STAFF = 50;  // a group nobody is given below, as a user's own group

bool write_whole(const std::string& path, const std::string& bytes, int* error = nullptr) {
  OutputFile file;
  output_file_open(file, path.c_str());
  output_file_write(file, bytes.data(), bytes.size());
  const bool whole = output_file_finish(file);
  if (error != nullptr) *error = file.error;
  return whole;
}

struct stat info_of(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) info.st_mode = 0;
  return info;
}

mode_t mode_of(const std::string& path) { return info_of(path).st_mode & 07777; }

std::string xattr_of(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

// In a child of a death test: no core file from the signals that leave one.
void no_core_files() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Both ways of making the temporary file: without a name where the system
// has it, and the named one that is the fallback.
class OutputFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { output_file_allow_anonymous(GetParam()); }
  void TearDown() override { output_file_allow_anonymous(true); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
};

std::string way_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Anonymous" : "Named"; }

TEST_P(OutputFileTest, NewFileIsWrittenWholeAndNothingElseIsLeft) {
  ASSERT_TRUE(write_whole(path("out.bin"), "new bytes"));
  EXPECT_EQ(read_file(path("out.bin")), "new bytes");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

TEST_P(OutputFileTest, WhileOpenTheNameStillHoldsTheOldFile) {
  write_file(path("out.bin"), "old");
  const FileIdentity before = file_identity_at(path("out.bin").c_str());
  {
    OutputFile file;
    ASSERT_TRUE(output_file_open(file, path("out.bin").c_str()));
    EXPECT_EQ(file.way, OUTPUT_REPLACING);
    output_file_write(file, std::string(100000, 'n').data(), 100000);  // past the buffer, so some is written
    EXPECT_EQ(read_file(path("out.bin")), "old");
    // A named temporary file stands beside the name; an anonymous one is nowhere.
    EXPECT_EQ(directory_entries(dir_.path()).size(), GetParam() ? 1u : 2u);
    ASSERT_TRUE(output_file_finish(file));
  }
  EXPECT_EQ(read_file(path("out.bin")), std::string(100000, 'n'));
  EXPECT_FALSE(same_file(before, file_identity_at(path("out.bin").c_str()))) << "written in place, not replaced";
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

// An encoder that fails clears ok; a caller that returns early drops the
// file unfinished. Either way the old file stays and the temporary goes.
TEST_P(OutputFileTest, WriteGivenUpOrLeftUnfinishedLeavesTheOldFile) {
  for (const bool cleared : {true, false}) {
    SCOPED_TRACE(cleared ? "ok cleared" : "left unfinished");
    write_file(path("out.bin"), "old");
    {
      OutputFile file;
      ASSERT_TRUE(output_file_open(file, path("out.bin").c_str()));
      output_file_write(file, std::string(100000, 'p').data(), 100000);
      if (cleared) {
        file.ok = false;
        EXPECT_FALSE(output_file_finish(file));
      }
    }
    EXPECT_EQ(read_file(path("out.bin")), "old");
    EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
  }
}

// Staged files change nothing until committed, and one given up after
// staging leaves its old file and no temporary; the others commit whole.
TEST_P(OutputFileTest, StagedFilesComeInPlaceOnlyWhenCommitted) {
  write_file(path("a.bin"), "old a");
  write_file(path("b.bin"), "old b");
  auto a = std::make_unique<OutputFile>();
  auto b = std::make_unique<OutputFile>();
  OutputFile c;
  ASSERT_TRUE(output_file_open(*a, path("a.bin").c_str()));
  ASSERT_TRUE(output_file_open(*b, path("b.bin").c_str()));
  ASSERT_TRUE(output_file_open(c, path("c.bin").c_str()));
  output_file_write(*a, "new a", 5);
  output_file_write(*b, "new b", 5);
  output_file_write(c, "new c", 5);
  ASSERT_TRUE(output_file_stage(*a));
  ASSERT_TRUE(output_file_stage(*b));
  ASSERT_TRUE(output_file_stage(c));
  EXPECT_EQ(read_file(path("a.bin")), "old a");
  EXPECT_EQ(read_file(path("b.bin")), "old b");
  EXPECT_FALSE(file_exists(path("c.bin")));
  b.reset();  // given up
  EXPECT_TRUE(output_file_commit(*a));
  EXPECT_TRUE(output_file_commit(c));
  EXPECT_EQ(a->outcome.done, OUTPUT_REPLACED);
  EXPECT_EQ(read_file(path("a.bin")), "new a");
  EXPECT_EQ(read_file(path("b.bin")), "old b");
  EXPECT_EQ(read_file(path("c.bin")), "new c");
  EXPECT_EQ(directory_entries(dir_.path()), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
}

TEST_P(OutputFileTest, NewFileModeIsWhatTheUmaskLeavesOf0666) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const std::string name = path("new" + std::to_string(mask));
    const mode_t saved = umask(mask);
    const bool whole = write_whole(name, "x");
    umask(saved);
    ASSERT_TRUE(whole);
    EXPECT_EQ(mode_of(name), 0666 & ~mask);
  }
}

TEST_P(OutputFileTest, ReplacedFileKeepsItsBitsAndItsOwner) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}, mode_t{0755}, mode_t{0640}, mode_t{02644}}) {
    SCOPED_TRACE(mode);
    write_file(path("out.bin"), "old");
    ASSERT_EQ(chmod(path("out.bin").c_str(), mode), 0);
    ASSERT_TRUE(write_whole(path("out.bin"), "new"));
    EXPECT_EQ(mode_of(path("out.bin")), mode);
  }
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path("out.bin").c_str(), NOBODY, NOGROUP), 0);
    ASSERT_TRUE(write_whole(path("out.bin"), "newer"));
    EXPECT_EQ(info_of(path("out.bin")).st_uid, NOBODY);
    EXPECT_EQ(info_of(path("out.bin")).st_gid, NOGROUP);
  }
}

TEST_P(OutputFileTest, LinkChainIsFollowedAndTheLinksStay) {
  fs::create_directory(dir_.path() / "sub");
  write_file(path("sub/real"), "old");
  fs::create_symlink("real", dir_.path() / "sub/near");    // relative, within sub
  fs::create_symlink("sub/near", dir_.path() / "first");  // relative, into sub
  ASSERT_TRUE(write_whole(path("first"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "first"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "sub/near"));
  EXPECT_EQ(read_file(path("sub/real")), "new");
  EXPECT_EQ(directory_entries(dir_.path() / "sub"), (std::vector<std::string>{"near", "real"}));
  // A dangling link gets its target made, and stays a link.
  fs::create_symlink("sub/made", dir_.path() / "dangling");
  ASSERT_TRUE(write_whole(path("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "dangling"));
  EXPECT_EQ(read_file(path("sub/made")), "made");
}

TEST_P(OutputFileTest, LinksThatLoopFailAsOpenDoes) {
  fs::create_symlink("b", dir_.path() / "a");
  fs::create_symlink("a", dir_.path() / "b");
  int error = 0;
  EXPECT_FALSE(write_whole(path("a"), "x", &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(directory_entries(dir_.path()), (std::vector<std::string>{"a", "b"}));
}

// The names under /proc that /dev/stdout leads to stand for a stream: it is
// written as it is, whatever file lies behind it.
TEST_P(OutputFileTest, OpenFileOfTheProcessIsWrittenDirectly) {
  write_file(path("behind.bin"), "old");
  const int fd = open(path("behind.bin").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const FileIdentity before = file_identity_at(path("behind.bin").c_str());
  ASSERT_TRUE(write_whole("/proc/self/fd/" + std::to_string(fd), "new"));
  close(fd);
  EXPECT_EQ(read_file(path("behind.bin")), "new");
  EXPECT_TRUE(same_file(before, file_identity_at(path("behind.bin").c_str()))) << "the file was replaced";
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"behind.bin"});
}

TEST_P(OutputFileTest, MissingFolderFailsWithItsErrorAndMakesNothing) {
  int error = 0;
  EXPECT_FALSE(write_whole(path("missing/out.bin"), "x", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(directory_entries(dir_.path()).empty());
}

// The old file is checked for writing without being opened: opening it
// would wake a watcher of its writes (IN_CLOSE_WRITE) for nothing.
TEST_P(OutputFileTest, ReplacingDoesNotOpenTheOldFileForWriting) {
  write_file(path("out.bin"), "old");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, path("out.bin").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  ASSERT_TRUE(write_whole(path("out.bin"), "new"));
  // The old file's removal by the rename shows too (IN_IGNORED); a write does not.
  alignas(inotify_event) char events[4096];
  const ssize_t n = read(watch, events, sizeof events);
  for (ssize_t at = 0; at < n;) {
    const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
    EXPECT_EQ(event->mask & (IN_CLOSE_WRITE | IN_MODIFY), 0u) << "the old file was opened for writing";
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watch);
}

// A folder so deep that ".NAME.XXXXXX" beside the name passes PATH_MAX,
// though the name itself does not: the file is still replaced whole.
TEST_P(OutputFileTest, FolderPathOfAnyLengthStillGetsAWholeReplacement) {
  fs::path deep = dir_.path();
  const std::string part(200, 'd');
  while (deep.string().size() + 1 + part.size() + 1 + 6 < PATH_MAX) deep /= part;
  // The last folder fills the path up to a few characters short of PATH_MAX.
  deep /= std::string(PATH_MAX - 8 - deep.string().size() - 1 - 4, 'e');
  fs::create_directories(deep);
  const std::string name = (deep / "o.b").string();
  ASSERT_LT(name.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_GE(name.size() + 8, static_cast<std::size_t>(PATH_MAX)) << "the temporary file's path would fit";
  write_file(name, "old");
  const FileIdentity before = file_identity_at(name.c_str());
  ASSERT_TRUE(write_whole(name, "new"));
  EXPECT_EQ(read_file(name), "new");
  EXPECT_FALSE(same_file(before, file_identity_at(name.c_str()))) << "written in place, not replaced";
  EXPECT_EQ(directory_entries(deep), std::vector<std::string>{"o.b"});
}

INSTANTIATE_TEST_SUITE_P(Ways, OutputFileTest, ::testing::Bool(), way_name);

using OutputFileDeathTest = OutputFileTest;

// Past a file-size limit the first failure is EFBIG; the old file stays byte
// for byte with its mode, and no temporary file is left.
TEST_P(OutputFileDeathTest, FailedWriteKeepsTheOldFile) {
  write_file(path("out.bin"), "old");
  ASSERT_EQ(chmod(path("out.bin").c_str(), 0640), 0);
  const std::string target = path("out.bin");
  const auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &cap);
    int error = 0;
    if (write_whole(target, std::string(100000, 'n'), &error)) std::_Exit(1);
    if (error != EFBIG) std::_Exit(2);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

// No temporary file can be made for a reason other than a folder that
// refuses new entries (here no descriptor is left, as no inode is left on a
// full disk): the write fails with that reason and the old file is untouched.
TEST_P(OutputFileDeathTest, NoTemporaryFileForWantOfRoomKeepsTheOldFile) {
  write_file(path("out.bin"), "old");
  const std::string target = path("out.bin");
  const auto child = [&] {
    // Room for the folder's descriptor only.
    const int probe = dup(0);
    if (probe < 0) std::_Exit(3);
    close(probe);
    const rlimit cap{static_cast<rlim_t>(probe + 1), static_cast<rlim_t>(probe + 1)};
    setrlimit(RLIMIT_NOFILE, &cap);
    int error = 0;
    if (write_whole(target, "new", &error)) std::_Exit(1);
    if (error != EMFILE) std::_Exit(2);
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

INSTANTIATE_TEST_SUITE_P(Ways, OutputFileDeathTest, ::testing::Bool(), way_name);

// Every signal whose default action ends the process, sent while a named
// temporary file is there, removes it and then ends the process as it would
// have; the old file stays.
class StoppedBySignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { output_file_allow_anonymous(false); }
  void TearDown() override { output_file_allow_anonymous(true); }
  TempDir dir_;
};

TEST_P(StoppedBySignal, RemovesTheTemporaryFileAndEndsAsTheSignalWould) {
  const int signal_number = GetParam();
  const std::string target = dir_.file("out.bin");
  write_file(target, "old");
  const auto child = [&] {
    no_core_files();
    ::signal(signal_number, SIG_DFL);
    OutputFile file;
    if (!output_file_open(file, target.c_str())) std::_Exit(2);
    output_file_write(file, std::string(100000, 'n').data(), 100000);
    if (directory_entries(fs::path(target).parent_path()).size() != 2) std::_Exit(3);
    kill(getpid(), signal_number);
    std::_Exit(4);  // not reached: the signal ends the process
  };
  EXPECT_EXIT(child(), ::testing::KilledBySignal(signal_number), "");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(directory_entries(dir_.path()), std::vector<std::string>{"out.bin"});
}

// Several files staged at once: each is whole under its temporary name
// while the old file keeps its own; a signal removes every temporary file.
TEST_P(StoppedBySignal, RemovesEveryStagedFile) {
  const int signal_number = GetParam();
  const std::vector<std::string> names{"a.bin", "b.bin", "c.bin"};
  for (const std::string& name : names) write_file(dir_.file(name), "old " + name);
  const auto child = [&] {
    no_core_files();
    ::signal(signal_number, SIG_DFL);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir_.file(name));
    OutputFile files[3];
    for (std::size_t i = 0; i < 3; ++i) {
      if (!output_file_open(files[i], paths[i].c_str())) std::_Exit(2);
      output_file_write(files[i], "new", 3);
      if (!output_file_stage(files[i])) std::_Exit(3);
    }
    if (directory_entries(dir_.path()).size() != 6) std::_Exit(4);
    kill(getpid(), signal_number);
    std::_Exit(5);  // not reached: the signal ends the process
  };
  EXPECT_EXIT(child(), ::testing::KilledBySignal(signal_number), "");
  EXPECT_EQ(directory_entries(dir_.path()), names);
  for (const std::string& name : names) EXPECT_EQ(read_file(dir_.file(name)), "old " + name);
}

std::vector<int> cleanup_signals() {
  std::vector<int> all;
  for (int i = 0; i < cleanup_signal_count(); ++i) all.push_back(cleanup_signal(i));
  return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal, ::testing::ValuesIn(cleanup_signals()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = sigabbrev_np(info.param) != nullptr ? sigabbrev_np(info.param) : "";
                           if (name.empty() || info.param > SIGSYS) name = "RT" + std::to_string(info.param);
                           return name;
                         });

// A signal the program answers itself, and one it ignores, are left as they
// are: the write goes on to the end.
TEST(OutputFileSignals, HandlerOfTheProgramsOwnAndIgnoredSignalStay) {
  TempDir dir;
  const std::string target = dir.file("out.bin");
  write_file(target, "old");
  output_file_allow_anonymous(false);
  const auto child = [&] {
    static volatile sig_atomic_t answered = 0;
    ::signal(SIGUSR1, [](int) { answered = 1; });
    ::signal(SIGHUP, SIG_IGN);
    OutputFile file;
    if (!output_file_open(file, target.c_str())) std::_Exit(2);
    output_file_write(file, "new", 3);
    kill(getpid(), SIGUSR1);
    kill(getpid(), SIGHUP);
    if (!output_file_finish(file)) std::_Exit(3);
    std::_Exit(answered == 1 ? 0 : 4);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  output_file_allow_anonymous(true);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"out.bin"});
}

// What a replaced file keeps: each case makes a file with something a plain
// new file would not have, writes over it (in a child, as the user the case
// names), and checks that the file still has it and gained no access.
struct KeepCase {
  const char* id;
  bool needs_root;
  // Prepares the folder; false when this system cannot make the case.
  std::function<bool(const TempDir& dir, std::string& why)> prepare;
  // Runs in the child before the write (switching users, mounting); false to skip.
  std::function<bool(const TempDir& dir)> enter;
  std::function<void(const TempDir& dir)> check;
};

void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.id; }

bool nothing_to_enter(const TempDir&) { return true; }

#if defined(TESSERA_TEST_HAVE_ACL)
std::string acl_text(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "<none>";
  char* text = acl_to_any_text(acl, nullptr, ',', 0);
  std::string out = text != nullptr ? text : "<none>";
  acl_free(text);
  acl_free(acl);
  return out;
}
#endif

const KeepCase KEEP_CASES[] = {
#if defined(TESSERA_TEST_HAVE_ACL)
    {"AccessControlList", false,
     [](const TempDir& dir, std::string& why) {
       write_file(dir.file("out.bin"), "old");
       chmod(dir.file("out.bin").c_str(), 0640);
       acl_t acl = acl_from_text("u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
       const bool set = acl != nullptr && acl_set_file(dir.file("out.bin").c_str(), ACL_TYPE_ACCESS, acl) == 0;
       if (acl != nullptr) acl_free(acl);
       if (!set) why = "this file system takes no access control list";
       return set;
     },
     nothing_to_enter,
     [](const TempDir& dir) {
       EXPECT_EQ(read_file(dir.file("out.bin")), "new");
       EXPECT_EQ(acl_text(dir.file("out.bin")), "user::rw-,user:nobody:rw-,group::r--,mask::rw-,other::---");
       EXPECT_EQ(mode_of(dir.file("out.bin")), 0660u) << "the group bits are the mask";
     }},
#endif
    {"ExtendedAttribute", false,
     [](const TempDir& dir, std::string& why) {
       write_file(dir.file("out.bin"), "old");
       const bool set = setxattr(dir.file("out.bin").c_str(), "user.note", "kept", 4, 0) == 0;
       if (!set) why = "this file system takes no user attribute";
       return set;
     },
     nothing_to_enter,
     [](const TempDir& dir) {
       EXPECT_EQ(read_file(dir.file("out.bin")), "new");
       EXPECT_EQ(xattr_of(dir.file("out.bin"), "user.note"), "kept");
     }},
    // Another user's file, which its group may write: written in place, so
    // that it stays that user's and that group's.
    {"OwnerAndGroupAsAnotherUser", true,
     [](const TempDir& dir, std::string&) {
       chmod(dir.path().c_str(), 0777);
       write_file(dir.file("out.bin"), "old");
       chmod(dir.file("out.bin").c_str(), 0664);
       return chown(dir.file("out.bin").c_str(), 0, STAFF) == 0;
     },
     [](const TempDir&) {
       const gid_t groups[] = {STAFF};
       return setgroups(1, groups) == 0 && setgid(NOGROUP) == 0 && setuid(NOBODY) == 0;
     },
     [](const TempDir& dir) {
       EXPECT_EQ(read_file(dir.file("out.bin")), "new");
       EXPECT_EQ(info_of(dir.file("out.bin")).st_uid, 0u);
       EXPECT_EQ(info_of(dir.file("out.bin")).st_gid, STAFF);
       EXPECT_EQ(mode_of(dir.file("out.bin")), 0664u);
     }},
    // A file mounted over its name, as a container mounts one: rename is
    // refused (EBUSY), and the file is written in place.
    {"FileMountedOverItsName", true,
     [](const TempDir& dir, std::string&) {
       write_file(dir.file("host.bin"), "old");
       write_file(dir.file("out.bin"), "under the mount");
       return true;
     },
     [](const TempDir& dir) {
       return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount(dir.file("host.bin").c_str(), dir.file("out.bin").c_str(), nullptr, MS_BIND, nullptr) == 0;
     },
     [](const TempDir& dir) {
       EXPECT_EQ(read_file(dir.file("host.bin")), "new") << "the mounted file was not written";
       EXPECT_EQ(read_file(dir.file("out.bin")), "under the mount");
     }},
};

constexpr int SKIPPED_IN_CHILD = 77;

class KeptByAReplacedFile : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeptByAReplacedFile, AndNoAccessIsGained) {
  const KeepCase& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous" : "named");
    TempDir dir;
    std::string why;
    if (!c.prepare(dir, why)) GTEST_SKIP() << why;
    const auto child = [&] {
      if (!c.enter(dir)) std::_Exit(SKIPPED_IN_CHILD);
      output_file_allow_anonymous(anonymous);
      int error = 0;
      if (!write_whole(dir.file("out.bin"), "new", &error)) std::_Exit(1);
      std::_Exit(0);
    };
    // The child's exit status says whether it could make the case.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == SKIPPED_IN_CHILD) GTEST_SKIP() << "this system cannot make the case here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the write failed";
    c.check(dir);
    std::vector<std::string> entries = directory_entries(dir.path());
    for (const std::string& e : entries) EXPECT_NE(e[0], '.') << "a temporary file was left: " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptByAReplacedFile, ::testing::ValuesIn(KEEP_CASES),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.id; });

// A write in place that fails, through a link (no temporary file in a
// folder its user may not write): the link stays, and the target keeps its
// old bytes.
TEST(OutputFileInPlace, FailedWriteThroughALinkKeepsTheLinkAndTheOldBytes) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  fs::create_directory(dir.path() / "closed");
  write_file(dir.file("closed/target.bin"), "old");
  chmod(dir.file("closed/target.bin").c_str(), 0666);
  chmod((dir.path() / "closed").c_str(), 0555);
  fs::create_symlink("closed/target.bin", dir.path() / "link.bin");
  const std::string link = dir.file("link.bin");
  const auto child = [&] {
    if (geteuid() == 0 && (setgid(NOGROUP) != 0 || setuid(NOBODY) != 0)) std::_Exit(SKIPPED_IN_CHILD);
    if (access(link.c_str(), W_OK) != 0) std::_Exit(SKIPPED_IN_CHILD);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &cap);
    OutputFile file;
    if (!output_file_open(file, link.c_str())) std::_Exit(2);
    if (file.way != OUTPUT_IN_PLACE) std::_Exit(3);
    output_file_write(file, std::string(100000, 'n').data(), 100000);
    std::_Exit(output_file_finish(file) ? 1 : 0);
  };
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) child();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod((dir.path() / "closed").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == SKIPPED_IN_CHILD) GTEST_SKIP() << "another user cannot reach the test's folder";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(dir.file("closed/target.bin")), "old");
  EXPECT_EQ(directory_entries(dir.path() / "closed"), std::vector<std::string>{"target.bin"});
}

// With fs.protected_symlinks, the kernel refuses to follow another user's
// link in a sticky folder that anyone may write; a dangling one is then not
// followed either, and nothing is made at its end.
TEST(OutputFileLinks, DanglingLinkTheKernelRefusesIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own a link as another user";
  if (read_file("/proc/sys/fs/protected_symlinks").substr(0, 1) != "1")
    GTEST_SKIP() << "fs.protected_symlinks is off here";
  TempDir dir;
  chmod(dir.path().c_str(), 01777);
  fs::create_symlink("target.bin", dir.path() / "link.bin");
  ASSERT_EQ(lchown(dir.file("link.bin").c_str(), NOBODY, NOGROUP), 0);
  int error = 0;
  EXPECT_FALSE(write_whole(dir.file("link.bin"), "new", &error));
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"link.bin"});
}

}  // namespace
