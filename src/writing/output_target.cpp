#include "writing/output_target.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstring>

namespace {

// The links followed from a name before it is taken as a loop (Linux's own
// limit).
constexpr int LINKS_MAX = 40;
#if defined(__linux__)
constexpr long PROC_SUPER_MAGIC_NUMBER = 0x9fa0;
#endif
constexpr int FOLDER_FLAGS =
#if defined(O_PATH)
    O_PATH |
#endif
    O_DIRECTORY | O_CLOEXEC;

// A folder of /proc (as /dev/stdout and /dev/fd/N lead to) holds the open
// files of processes: streams to write as they are, not files to replace.
bool is_process_folder(int folder) noexcept {
#if defined(__linux__)
  struct statfs info {};
  return fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC_NUMBER;
#else
  static_cast<void>(folder);
  return false;
#endif
}

// Opens the folder part of path (read from base, as a link is read from the
// folder that holds it) and copies its last part into name. The folder, or
// -1 with errno set; ENOTDIR-like names (empty, or ending in '/') give -1
// with errno 0, for the caller to open by name.
int open_folder_of(int base, const char* path, char (&name)[NAME_MAX + 1]) noexcept {
  const char* slash = std::strrchr(path, '/');
  const char* last = slash != nullptr ? slash + 1 : path;
  const std::size_t length = std::strlen(last);
  if (length == 0 || length > NAME_MAX) {
    errno = length == 0 ? 0 : ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, last, length + 1);
  if (slash == nullptr) return openat(base, ".", FOLDER_FLAGS);
  if (slash == path) return openat(base, "/", FOLDER_FLAGS);
  char folder[PATH_MAX];
  const std::size_t folder_length = static_cast<std::size_t>(slash - path);
  if (folder_length >= sizeof folder) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = '\0';
  return openat(base, folder, FOLDER_FLAGS);
}

OutputTarget refused(OutputTarget& target, int error) noexcept {
  if (target.folder >= 0) close(target.folder);
  target.folder = -1;
  target.kind = TARGET_REFUSED;
  target.error = error;
  return target;
}

OutputTarget stream(OutputTarget& target) noexcept {
  if (target.folder >= 0) close(target.folder);
  target.folder = -1;
  target.kind = TARGET_STREAM;
  return target;
}

}  // namespace

OutputTarget output_target_find(const char* path) noexcept {
  OutputTarget target;
  target.folder = open_folder_of(AT_FDCWD, path, target.name);
  if (target.folder < 0) return errno == 0 ? stream(target) : refused(target, errno);
  for (int hop = 0;; ++hop) {
    if (hop > LINKS_MAX) return refused(target, ELOOP);
    if (is_process_folder(target.folder)) return stream(target);
    if (fstatat(target.folder, target.name, &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return refused(target, errno);
      target.exists = false;
      break;
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      break;
    }
    char link[PATH_MAX];
    const ssize_t length = readlinkat(target.folder, target.name, link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return refused(target, ENAMETOOLONG);
    link[length] = '\0';
    const int next = open_folder_of(target.folder, link, target.name);
    if (next < 0) {
      // A link to a missing folder: opening the name fails the same way.
      if (errno == 0) return stream(target);
      return refused(target, errno);
    }
    close(target.folder);
    target.folder = next;
  }
  if (!target.exists || S_ISREG(target.info.st_mode)) {
    // The kernel must find the same file by the name, or, for a new file,
    // none: a dangling link is followed only where the kernel would follow it
    // too (fs.protected_symlinks refuses some in sticky folders).
    struct stat named {};
    if (stat(path, &named) == 0) {
      if (!target.exists || named.st_dev != target.info.st_dev || named.st_ino != target.info.st_ino)
        return stream(target);  // changed meanwhile: left to the kernel's own answer
    } else if (errno != ENOENT) {
      return refused(target, errno);
    } else if (target.exists) {
      return stream(target);
    }
    target.kind = TARGET_FILE;
    return target;
  }
  return stream(target);
}
