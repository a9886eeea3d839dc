#include "image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "image/kept_attributes.h"
#include "image/pending_temporary.h"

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

void note_failure(OutputFile& file, int error) noexcept {
  file.ok = false;
  if (file.error == 0) file.error = error;
}

// A write in place that could not be whole leaves the file empty, so that no
// part of a picture passes for the whole; if even that fails, nothing more
// can be done.
void leave_empty(int fd) noexcept {
  if (ftruncate(fd, 0) != 0) return;
}

void close_descriptor(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool write_all(int fd, const unsigned char* bytes, std::size_t count, int& error) noexcept {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

void flush_buffer(OutputFile& file) noexcept {
  int error = 0;
  if (file.ok && file.buffered > 0 && !write_all(file.fd, file.buffer, file.buffered, error)) note_failure(file, error);
  file.buffered = 0;
}

// fsync where the file can be synced: a pipe or a terminal cannot (EINVAL).
bool sync_file(int fd, int& error) noexcept {
  if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
  error = errno;
  return false;
}

// Copies the whole of from (read from its start) into to.
bool copy_all(int from, int to, int& error) noexcept {
  unsigned char chunk[OUTPUT_BUFFER_BYTES];
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, chunk, sizeof chunk, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) return true;
    if (!write_all(to, chunk, static_cast<std::size_t>(n), error)) return false;
    at += n;
  }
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
  pending_temporary_set(file.folder, file.temporary);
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
  const bool linked = try_temporary_names(
      file, [&](const char* name) { return linkat(AT_FDCWD, self, file.folder, name, AT_SYMLINK_FOLLOW) == 0; });
  if (!linked) {
    note_failure(file, errno);
    file.temporary[0] = '\0';
    return false;
  }
  pending_temporary_set(file.folder, file.temporary);
  file.anonymous = false;
  return true;
}

// Rewrites the target itself with what the temporary file holds: the
// replacement was refused (a file mounted over its name).
bool copy_in_place(OutputFile& file) noexcept {
  int target = openat(file.folder, file.name, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (target < 0) {
    note_failure(file, errno);
    return false;
  }
  int error = 0;
  const bool whole = copy_all(file.fd, target, error) && sync_file(target, error);
  if (!whole) {
    note_failure(file, error);
    leave_empty(target);
  }
  if (close(target) != 0 && whole) note_failure(file, errno);
  return file.ok;
}

void remove_temporary(OutputFile& file) noexcept {
  const CleanupSignalsHeld held;
  if (file.temporary[0] != '\0') unlinkat(file.folder, file.temporary, 0);
  file.temporary[0] = '\0';
  pending_temporary_clear();
}

void discard_temporary(OutputFile& file) noexcept {
  close_descriptor(file.fd);
  remove_temporary(file);
}

// The folder's entry reaches the disk too, so that the new name outlives a
// crash. A folder that cannot be opened for it is left to the system.
void sync_folder(OutputFile& file) noexcept {
  const int folder = openat(file.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  int error = 0;
  if (!sync_file(folder, error)) note_failure(file, error);
  close(folder);
}

bool open_stream(OutputFile& file) noexcept {
  file.fd = open(file.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, NEW_FILE_MODE);
  if (file.fd < 0) {
    file.error = errno;
    return false;
  }
  file.way = OUTPUT_STREAM;
  file.ok = true;
  return true;
}

bool open_in_place(OutputFile& file) noexcept {
  file.fd = openat(file.folder, file.name, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) {
    file.error = errno;
    close_descriptor(file.folder);
    return false;
  }
  file.way = OUTPUT_IN_PLACE;
  file.ok = true;
  return true;
}

bool refuse_replacing(int error) noexcept { return error == EACCES || error == EPERM || error == EROFS; }

bool open_file(OutputFile& file, const OutputTarget& target) noexcept {
  file.folder = target.folder;
  std::memcpy(file.name, target.name, sizeof file.name);
  if (target.exists) {
    // Asked of the kernel rather than by opening the file, which would wake
    // whoever watches it for writes.
    if (faccessat(file.folder, file.name, W_OK, AT_EACCESS) != 0) {
      file.error = errno;
      close_descriptor(file.folder);
      return false;
    }
    if (!replaceable(file.folder, target.info)) return open_in_place(file);
  }
  const mode_t mode = target.exists ? REPLACING_FILE_MODE : NEW_FILE_MODE;
  file.anonymous = true;
  file.fd = create_anonymous(file, mode);
  if (file.fd < 0 && errno == ENOTSUP) {
    file.anonymous = false;
    file.fd = create_named(file, mode);
  }
  if (file.fd < 0) {
    const int error = errno;
    file.anonymous = false;
    // A folder that takes no new entry still lets its files be written; any
    // other failure (no room, no inode, too many open files) ends the write
    // with the old file untouched.
    if (target.exists && refuse_replacing(error)) return open_in_place(file);
    file.error = error;
    close_descriptor(file.folder);
    return false;
  }
  if (target.exists && !keep_attributes(file.folder, file.name, target.info, file.fd)) {
    discard_temporary(file);
    file.anonymous = false;
    return open_in_place(file);
  }
  file.way = OUTPUT_REPLACING;
  file.ok = true;
  return true;
}

bool finish_replacing(OutputFile& file) noexcept {
  // The bytes reach the disk before the name does, so that a crash right
  // after the rename does not leave an empty file under it.
  if (file.ok && fsync(file.fd) != 0) note_failure(file, errno);
  bool refused = false;
  {
    const CleanupSignalsHeld held;
    if (file.ok && file.anonymous) name_anonymous(file);
    if (file.ok && renameat(file.folder, file.temporary, file.folder, file.name) != 0) {
      if (errno == EBUSY || errno == EXDEV) {
        refused = true;
      } else {
        note_failure(file, errno);
      }
    }
    if (!file.ok || refused) {
      if (file.temporary[0] != '\0') unlinkat(file.folder, file.temporary, 0);
    }
    file.temporary[0] = '\0';
    pending_temporary_clear();
  }
  if (file.ok && refused) copy_in_place(file);
  if (file.ok && !refused) sync_folder(file);
  if (close(file.fd) != 0 && file.ok) note_failure(file, errno);
  file.fd = -1;
  return file.ok;
}

bool finish_directly(OutputFile& file) noexcept {
  int error = 0;
  if (file.ok && !sync_file(file.fd, error)) note_failure(file, error);
  if (!file.ok && file.way == OUTPUT_IN_PLACE) leave_empty(file.fd);
  if (close(file.fd) != 0) note_failure(file, errno);
  file.fd = -1;
  return file.ok;
}

}  // namespace

OutputFile::~OutputFile() {
  if (way == OUTPUT_CLOSED) return;
  ok = false;
  output_file_finish(*this);
}

void output_file_allow_anonymous(bool allow) noexcept { anonymous_allowed = allow; }

bool output_file_open(OutputFile& file, const char* path) noexcept {
  if (file.way != OUTPUT_CLOSED) {
    file.ok = false;
    output_file_finish(file);
  }
  file.path = path;
  file.ok = false;
  file.error = 0;
  file.anonymous = false;
  file.buffered = 0;
  file.temporary[0] = '\0';
  if (path == nullptr) {
    file.error = EINVAL;
    return false;
  }
  const OutputTarget target = output_target_find(path);
  switch (target.kind) {
    case TARGET_REFUSED: file.error = target.error; return false;
    case TARGET_STREAM: return open_stream(file);
    case TARGET_FILE: return open_file(file, target);
  }
  return false;
}

void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept {
  if (!file.ok) return;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  if (file.buffered + count > OUTPUT_BUFFER_BYTES) {
    flush_buffer(file);
    if (count >= OUTPUT_BUFFER_BYTES) {
      int error = 0;
      if (file.ok && !write_all(file.fd, from, count, error)) note_failure(file, error);
      return;
    }
  }
  if (!file.ok) return;
  std::memcpy(file.buffer + file.buffered, from, count);
  file.buffered += count;
}

void output_file_put(OutputFile& file, unsigned char byte) noexcept { output_file_write(file, &byte, 1); }

bool output_file_finish(OutputFile& file) noexcept {
  if (file.way == OUTPUT_CLOSED) return false;
  flush_buffer(file);
  bool whole = false;
  if (file.way == OUTPUT_REPLACING) {
    if (file.ok) {
      whole = finish_replacing(file);
    } else {
      discard_temporary(file);
    }
  } else {
    whole = finish_directly(file);
  }
  close_descriptor(file.folder);
  file.way = OUTPUT_CLOSED;
  return whole;
}
