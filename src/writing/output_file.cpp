#include "writing/output_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "writing/in_place_write.h"
#include "writing/kept_attributes.h"
#include "writing/pending_temporary.h"
#include "writing/writer_system.h"

namespace {

// The temporary file is ".NAME.XXXXXX" beside the target; a long NAME is cut
// so that the temporary name still fits a folder entry.
constexpr std::size_t NAME_KEPT = 200;
constexpr int RANDOM_CHARACTERS = 6;
constexpr int NAME_ATTEMPTS = 100;
static_assert(1 + NAME_KEPT + 1 + RANDOM_CHARACTERS <= NAME_MAX);
constexpr mode_t NEW_FILE_MODE = 0666;        // as open(path, O_CREAT) is asked for, less the umask
constexpr mode_t REPLACING_FILE_MODE = 0600;  // until the old file's permissions are carried over

bool anonymous_allowed = true;

void note_failure(OutputFile& file, OutputStep step, int error) noexcept {
  if (file.ok || file.failed_step == STEP_NONE) {
    file.failed_step = step;
    file.error = error;
  }
  file.ok = false;
}

void close_descriptor(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool write_all(OutputFile& file, const unsigned char* bytes, std::size_t count, int& error) noexcept {
  while (count > 0) {
    const ssize_t n = writer_system().write(file.fd, bytes, count, file.streamed);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
    file.streamed += static_cast<std::size_t>(n);
  }
  return true;
}

void flush_buffer(OutputFile& file) noexcept {
  int error = 0;
  if (file.ok && file.buffered > 0 && !write_all(file, file.buffer, file.buffered, error))
    note_failure(file, STEP_WRITE, error);
  file.buffered = 0;
}

// fsync where the file can be synced: a pipe or a terminal cannot (EINVAL).
bool sync_file(int fd, OutputStep step, int& error) noexcept {
  const WriterSystem& system = writer_system();
  if ((step == STEP_SYNC_FOLDER ? system.sync_folder(fd) : system.sync_file(fd)) == 0 || errno == EINVAL ||
      errno == EROFS)
    return true;
  error = errno;
  return false;
}

// Whether rename may put a new file in place of this one: not in a sticky
// folder (as /tmp) where the file and the folder are another user's.
bool replaceable(int folder, const struct stat& info) noexcept {
  const uid_t user = geteuid();
  if (user == 0 || info.st_uid == user) return true;
  struct stat folder_info {};
  if (fstat(folder, &folder_info) != 0) return false;
  return (folder_info.st_mode & S_ISVTX) == 0 || folder_info.st_uid == user;
}

// An append-only folder takes new entries but lets none go, so a temporary
// name could be neither renamed nor removed. A folder whose flags cannot be
// asked (not readable, or a file system without them) is taken as ordinary.
bool folder_is_append_only(int folder) noexcept {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  const int opened = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) return false;
  int flags = 0;
  const bool asked = ioctl(opened, FS_IOC_GETFLAGS, &flags) == 0;
  close(opened);
  return asked && (flags & FS_APPEND_FL) != 0;
#else
  static_cast<void>(folder);
  return false;
#endif
}

std::uint64_t next_random(std::uint64_t& state) noexcept {
  // splitmix64: the names need only differ, not be secret (O_EXCL decides).
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Tries ".NAME.XXXXXX" names for the target until make accepts one (returns
// true) or fails otherwise; the name tried last stays in file.temporary.
template <typename Make>
bool try_temporary_names(OutputFile& file, Make make) noexcept {
  static std::uint64_t state = 0;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  state ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 44);
  std::size_t name_length = std::strlen(file.name);
  if (name_length > NAME_KEPT) name_length = NAME_KEPT;
  char* name = file.temporary;
  name[0] = '.';
  std::memcpy(name + 1, file.name, name_length);
  name[1 + name_length] = '.';
  const std::size_t length = 1 + name_length + 1 + RANDOM_CHARACTERS;
  name[length] = '\0';
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::uint64_t bits = next_random(state);
    for (int i = 0; i < RANDOM_CHARACTERS; ++i, bits /= sizeof ALPHABET - 1)
      name[length - RANDOM_CHARACTERS + i] = ALPHABET[bits % (sizeof ALPHABET - 1)];
    if (make(name)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A named temporary file, known to the signal handlers from the moment it
// exists. The descriptor, or -1 with errno set.
int create_named(OutputFile& file, mode_t mode) noexcept {
  const CleanupSignalsHeld held;
  int fd = -1;
  const bool made = try_temporary_names(file, [&](const char* name) {
    fd = openat(file.folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    return fd >= 0;
  });
  if (!made) {
    file.temporary[0] = '\0';
    return -1;
  }
  if (!pending_temporary_set(file.folder, file.temporary)) {
    // Unknown to the handlers, it could be left behind: not made at all.
    unlinkat(file.folder, file.temporary, 0);
    close(fd);
    file.temporary[0] = '\0';
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

// The descriptor's own name under /proc, by which an anonymous file is
// given a name (linkat with AT_EMPTY_PATH needs a privilege).
void proc_name(int fd, char (&name)[32]) noexcept { std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd); }

// A temporary file with no name, or -1 with errno set; ENOTSUP where the
// system or the file system has none.
int create_anonymous(OutputFile& file, mode_t mode) noexcept {
#if defined(O_TMPFILE)
  if (!anonymous_allowed || access("/proc/self/fd", X_OK) != 0) {
    errno = ENOTSUP;
    return -1;
  }
  const int fd = openat(file.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  // Kernels and file systems without it say so in several ways.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = ENOTSUP;
  return fd;
#else
  static_cast<void>(file);
  static_cast<void>(mode);
  errno = ENOTSUP;
  return -1;
#endif
}

// With the cleanup signals held: gives the anonymous file a temporary name,
// known to the handlers. A link that fails (no room for the entry, say)
// fails the write, and the old file stays.
bool name_anonymous(OutputFile& file) noexcept {
  char self[32];
  proc_name(file.fd, self);
  const bool linked = try_temporary_names(file, [&](const char* name) {
    return writer_system().linkat(AT_FDCWD, self, file.folder, name, AT_SYMLINK_FOLLOW) == 0;
  });
  if (!linked) {
    note_failure(file, STEP_LINK, errno);
    file.temporary[0] = '\0';
    return false;
  }
  if (!pending_temporary_set(file.folder, file.temporary)) {
    note_failure(file, STEP_LINK, ENOMEM);
    unlinkat(file.folder, file.temporary, 0);
    file.temporary[0] = '\0';
    return false;
  }
  file.anonymous = false;
  return true;
}

// The new name itself, for an anonymous file in an append-only folder: no
// temporary name is ever made there, since it could not be taken away.
bool link_anonymous_as_name(OutputFile& file) noexcept {
  char self[32];
  proc_name(file.fd, self);
  if (writer_system().linkat(AT_FDCWD, self, file.folder, file.name, AT_SYMLINK_FOLLOW) != 0) {
    note_failure(file, STEP_LINK, errno);
    return false;
  }
  return true;
}

void remove_temporary(OutputFile& file) noexcept {
  const CleanupSignalsHeld held;
  if (file.temporary[0] != '\0') {
    unlinkat(file.folder, file.temporary, 0);
    pending_temporary_clear(file.folder, file.temporary);
  }
  file.temporary[0] = '\0';
}

void discard_temporary(OutputFile& file) noexcept {
  close_descriptor(file.fd);
  remove_temporary(file);
}

void free_staged(OutputFile& file) noexcept {
  std::free(file.staged);
  file.staged = nullptr;
  file.staged_size = 0;
  file.staged_capacity = 0;
}

bool stage(OutputFile& file, const unsigned char* bytes, std::size_t count) noexcept {
  if (file.staged_size + count > file.staged_capacity) {
    std::size_t capacity = file.staged_capacity > 0 ? file.staged_capacity : OUTPUT_BUFFER_BYTES;
    while (capacity < file.staged_size + count) capacity *= 2;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(file.staged, capacity));
    if (grown == nullptr) return false;
    file.staged = grown;
    file.staged_capacity = capacity;
  }
  if (count > 0) std::memcpy(file.staged + file.staged_size, bytes, count);
  file.staged_size += count;
  return true;
}

// Opens the old file itself, by its entry and never through a link, and
// checks that it is the very file looked at before (a name swapped between
// the check and the open is refused). The old bytes are read too where the
// user may read them, so that a failure can put them back.
bool open_old_file(OutputFile& file) noexcept {
  constexpr int FLAGS = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  file.readable = true;
  file.fd = writer_system().open_old(file.folder, file.name, O_RDWR | FLAGS);
  if (file.fd < 0 && errno == EACCES) {
    file.readable = false;
    file.fd = writer_system().open_old(file.folder, file.name, O_WRONLY | FLAGS);
  }
  if (file.fd < 0) {
    note_failure(file, STEP_OPEN, errno);
    return false;
  }
  struct stat opened {};
  if (fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !file.expected_known ||
      opened.st_dev != file.expected_device || opened.st_ino != file.expected_inode) {
    note_failure(file, STEP_CHANGED, 0);
    close_descriptor(file.fd);
    return false;
  }
  return true;
}

bool open_in_place(OutputFile& file) noexcept {
  file.ok = true;
  if (!open_old_file(file)) {
    close_descriptor(file.folder);
    return false;
  }
  file.way = OUTPUT_IN_PLACE;
  return true;
}

// Writes the staged bytes over the old file, already open.
void commit_in_place(OutputFile& file) noexcept {
  const OutputOutcome written = write_in_place(file.fd, file.readable, file.staged, file.staged_size);
  file.outcome = written;
  if (!output_written(written)) note_failure(file, written.step, written.error);
}

// The rename was refused (a file mounted over its name): the old file is
// rewritten in place with what the temporary file holds.
void copy_in_place(OutputFile& file) noexcept {
  struct stat info {};
  if (fstat(file.fd, &info) != 0) {
    note_failure(file, STEP_WRITE, errno);
    return;
  }
  free_staged(file);
  file.staged = static_cast<unsigned char*>(std::malloc(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 1));
  if (file.staged == nullptr) {
    note_failure(file, STEP_WRITE, ENOMEM);
    return;
  }
  file.staged_capacity = static_cast<std::size_t>(info.st_size);
  for (off_t at = 0; at < info.st_size;) {
    const ssize_t n = pread(file.fd, file.staged + at, static_cast<std::size_t>(info.st_size - at), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      note_failure(file, STEP_WRITE, n < 0 ? errno : EIO);
      return;
    }
    at += n;
  }
  file.staged_size = static_cast<std::size_t>(info.st_size);
  close_descriptor(file.fd);
  if (!open_old_file(file)) return;
  file.way = OUTPUT_IN_PLACE;
  commit_in_place(file);
}

// The folder's entry reaches the disk too, so that the new name outlives a
// crash. The new file holds the name already, so a failure here is told,
// not undone. A folder that cannot be opened for it is left to the system.
void sync_folder(OutputFile& file) noexcept {
  const int folder = openat(file.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  int error = 0;
  if (!sync_file(folder, STEP_SYNC_FOLDER, error)) {
    file.outcome.folder_unsynced = true;
    file.outcome.folder_error = error;
  }
  close(folder);
}

bool open_stream(OutputFile& file) noexcept {
  file.fd = open(file.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, NEW_FILE_MODE);
  if (file.fd < 0) {
    note_failure(file, STEP_OPEN, errno);
    return false;
  }
  file.way = OUTPUT_STREAM;
  file.ok = true;
  return true;
}

// A new name in an append-only folder where no anonymous file can be had:
// made at once, empty, and written in place at the end; it cannot be taken
// away again should the write fail.
bool create_in_append_only_folder(OutputFile& file) noexcept {
  file.anonymous = false;
  file.fd = openat(file.folder, file.name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                   NEW_FILE_MODE);
  struct stat made {};
  if (file.fd < 0 || fstat(file.fd, &made) != 0) {
    note_failure(file, STEP_OPEN, errno);
    close_descriptor(file.fd);
    close_descriptor(file.folder);
    return false;
  }
  file.readable = true;
  file.expected_known = true;
  file.expected_device = made.st_dev;
  file.expected_inode = made.st_ino;
  file.way = OUTPUT_IN_PLACE;
  file.ok = true;
  return true;
}

bool refuse_replacing(int error) noexcept { return error == EACCES || error == EPERM || error == EROFS; }

bool open_file(OutputFile& file, const OutputTarget& target) noexcept {
  file.folder = target.folder;
  std::memcpy(file.name, target.name, sizeof file.name);
  if (target.exists) {
    file.expected_known = true;
    file.expected_device = target.info.st_dev;
    file.expected_inode = target.info.st_ino;
    // Asked of the kernel rather than by opening the file, which would wake
    // whoever watches it for writes.
    if (faccessat(file.folder, file.name, W_OK, AT_EACCESS) != 0) {
      note_failure(file, STEP_OPEN, errno);
      close_descriptor(file.folder);
      return false;
    }
    // Every name of a file with more links must see the new bytes, as a
    // plain write would show them (vim's backupcopy=auto).
    if (!replaceable(file.folder, target.info) || target.info.st_nlink > 1) return open_in_place(file);
  }
  const bool append_only = folder_is_append_only(file.folder);
  if (append_only && target.exists) return open_in_place(file);
  const mode_t mode = target.exists ? REPLACING_FILE_MODE : NEW_FILE_MODE;
  file.anonymous = true;
  file.fd = create_anonymous(file, mode);
  if (file.fd < 0 && errno == ENOTSUP && !append_only) {
    file.anonymous = false;
    file.fd = create_named(file, mode);
  }
  if (file.fd < 0 && errno == ENOTSUP && append_only) return create_in_append_only_folder(file);
  if (file.fd < 0) {
    const int error = errno;
    file.anonymous = false;
    // A folder that takes no new entry still lets its files be written; any
    // other failure (no room, no inode, too many open files) ends the write
    // with the old file untouched.
    if (target.exists && refuse_replacing(error)) return open_in_place(file);
    note_failure(file, STEP_OPEN, error);
    close_descriptor(file.folder);
    return false;
  }
  file.link_as_name = append_only;
  if (target.exists && !keep_attributes(file.folder, file.name, target.info, file.fd)) {
    discard_temporary(file);
    file.anonymous = false;
    return open_in_place(file);
  }
  file.way = OUTPUT_REPLACING;
  file.ok = true;
  return true;
}

// All of a replacement but the rename: the new file whole on the disk under
// its temporary name, known to the handlers. Its descriptor goes, but where
// the anonymous file is yet to be linked in as the name itself.
void stage_replacing(OutputFile& file) noexcept {
  // The bytes reach the disk before the name does, so that a crash right
  // after the rename does not leave an empty file under it.
  int error = 0;
  if (file.ok && !sync_file(file.fd, STEP_SYNC, error)) note_failure(file, STEP_SYNC, error);
  if (file.ok && !file.link_as_name && file.anonymous) {
    const CleanupSignalsHeld held;
    name_anonymous(file);
  }
  if (!file.ok) {
    discard_temporary(file);
    return;
  }
  if (!file.link_as_name) close_descriptor(file.fd);
}

void commit_replacing(OutputFile& file) noexcept {
  bool refused = false;
  {
    const CleanupSignalsHeld held;
    if (file.link_as_name) {
      link_anonymous_as_name(file);
    } else {
      const bool renamed = writer_system().renameat(file.folder, file.temporary, file.folder, file.name) == 0;
      if (!renamed) {
        if (errno == EBUSY || errno == EXDEV) {
          // The old file is rewritten with what the temporary file holds,
          // read through a descriptor of it before its name goes.
          refused = true;
          file.fd = openat(file.folder, file.temporary, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
          if (file.fd < 0) note_failure(file, STEP_RENAME, errno);
        } else {
          note_failure(file, STEP_RENAME, errno);
        }
      }
      if (!file.ok || refused) unlinkat(file.folder, file.temporary, 0);
      pending_temporary_clear(file.folder, file.temporary);
      file.temporary[0] = '\0';
    }
  }
  if (file.ok && refused) {
    copy_in_place(file);
  } else if (file.ok) {
    file.outcome.done = OUTPUT_REPLACED;
    sync_folder(file);
  }
  close_descriptor(file.fd);
}

void finish_in_place(OutputFile& file) noexcept {
  // A write given up before the end touches nothing: the new bytes were
  // only gathered.
  if (file.ok) commit_in_place(file);
  close_descriptor(file.fd);
}

void finish_stream(OutputFile& file) noexcept {
  int error = 0;
  if (file.ok && !sync_file(file.fd, STEP_SYNC, error)) note_failure(file, STEP_SYNC, error);
  if (close(file.fd) != 0 && file.ok) note_failure(file, STEP_WRITE, errno);
  file.fd = -1;
  if (file.ok) file.outcome.done = OUTPUT_STREAMED;
  else file.outcome.done = file.streamed > 0 ? OUTPUT_STREAM_CUT : OUTPUT_NOT_WRITTEN;
}

// What every end of a write does: the descriptors go, and a failure says
// what became of the file.
void end_file(OutputFile& file) noexcept {
  close_descriptor(file.fd);
  close_descriptor(file.folder);
  free_staged(file);
  std::free(file.buffer);
  file.buffer = nullptr;
  file.way = OUTPUT_CLOSED;
  file.staged_whole = false;
  if (!file.ok) {
    if (file.outcome.done != OUTPUT_LEFT_EMPTY && file.outcome.done != OUTPUT_STREAM_CUT)
      file.outcome.done = OUTPUT_NOT_WRITTEN;
    file.outcome.step = file.failed_step;
    file.outcome.error = file.error;
  }
}

}  // namespace

OutputFile::~OutputFile() {
  if (way == OUTPUT_CLOSED) {
    free_staged(*this);
    std::free(buffer);
    return;
  }
  // Given up, staged or not: the temporary file goes and the old file stays.
  if (ok) note_failure(*this, STEP_GIVEN_UP, 0);
  if (way == OUTPUT_REPLACING) {
    flush_buffer(*this);
    if (temporary[0] != '\0' || fd >= 0) discard_temporary(*this);
    end_file(*this);
    return;
  }
  output_file_finish(*this);
}

void output_file_allow_anonymous(bool allow) noexcept { anonymous_allowed = allow; }

bool output_file_open(OutputFile& file, const char* path) noexcept {
  if (file.way != OUTPUT_CLOSED) {
    if (file.ok) note_failure(file, STEP_GIVEN_UP, 0);
    output_file_finish(file);
  }
  free_staged(file);
  file.staged_whole = false;
  file.path = path;
  file.ok = false;
  file.error = 0;
  file.failed_step = STEP_NONE;
  file.outcome = OutputOutcome{};
  file.anonymous = false;
  file.link_as_name = false;
  file.readable = false;
  file.expected_known = false;
  file.streamed = 0;
  file.buffered = 0;
  file.temporary[0] = '\0';
  bool opened = false;
  if (file.buffer == nullptr) file.buffer = static_cast<unsigned char*>(std::malloc(OUTPUT_BUFFER_BYTES));
  if (path == nullptr) {
    note_failure(file, STEP_OPEN, EINVAL);
  } else if (file.buffer == nullptr) {
    note_failure(file, STEP_OPEN, ENOMEM);
  } else {
    const OutputTarget target = output_target_find(path);
    switch (target.kind) {
      case TARGET_REFUSED: note_failure(file, STEP_OPEN, target.error); break;
      case TARGET_STREAM: opened = open_stream(file); break;
      case TARGET_FILE: opened = open_file(file, target); break;
    }
  }
  if (!opened) {
    file.outcome.step = file.failed_step;
    file.outcome.error = file.error;
  }
  return opened;
}

void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept {
  if (!file.ok) return;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  if (file.way == OUTPUT_IN_PLACE) {
    if (!stage(file, from, count)) note_failure(file, STEP_WRITE, ENOMEM);
    return;
  }
  if (file.buffered + count > OUTPUT_BUFFER_BYTES) {
    flush_buffer(file);
    if (count >= OUTPUT_BUFFER_BYTES) {
      int error = 0;
      if (file.ok && !write_all(file, from, count, error)) note_failure(file, STEP_WRITE, error);
      return;
    }
  }
  if (!file.ok) return;
  std::memcpy(file.buffer + file.buffered, from, count);
  file.buffered += count;
}


bool output_file_stage(OutputFile& file) noexcept {
  if (file.way == OUTPUT_CLOSED) return false;
  if (file.staged_whole) return file.ok;
  if (!file.ok && file.failed_step == STEP_NONE) note_failure(file, STEP_GIVEN_UP, 0);
  flush_buffer(file);
  std::free(file.buffer);
  file.buffer = nullptr;
  switch (file.way) {
    case OUTPUT_REPLACING: stage_replacing(file); break;
    case OUTPUT_IN_PLACE: break;  // the new bytes are gathered; the old file is untouched until the commit
    case OUTPUT_STREAM:
      // A device or a pipe takes the bytes as they come: there is nothing to
      // hold back.
      finish_stream(file);
      end_file(file);
      return file.ok;
    case OUTPUT_CLOSED: break;
  }
  if (!file.ok) {
    end_file(file);
    return false;
  }
  file.staged_whole = true;
  return true;
}

bool output_file_commit(OutputFile& file) noexcept {
  if (file.way == OUTPUT_CLOSED) return file.ok && output_written(file.outcome);
  if (!file.staged_whole && !output_file_stage(file)) return false;
  if (file.way == OUTPUT_CLOSED) return file.ok;  // a stream, written already
  switch (file.way) {
    case OUTPUT_REPLACING: commit_replacing(file); break;
    case OUTPUT_IN_PLACE: finish_in_place(file); break;
    case OUTPUT_STREAM:
    case OUTPUT_CLOSED: break;
  }
  end_file(file);
  return file.ok;
}

bool output_file_finish(OutputFile& file) noexcept {
  if (file.way == OUTPUT_CLOSED) return false;
  return output_file_commit(file);
}
