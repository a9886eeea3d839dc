#include "image/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// The links followed from a name before it is taken as a loop (Linux's own
// limit); fopen then reports the loop.
constexpr int LINKS_MAX = 40;
// The temporary file is ".NAME.XXXXXX" beside the target; a long NAME is cut
// so that the temporary name still fits a folder entry.
constexpr std::size_t NAME_KEPT = 200;
constexpr int RANDOM_CHARACTERS = 6;
constexpr int NAME_ATTEMPTS = 100;
constexpr mode_t NEW_FILE_MODE = 0666;       // as fopen(path, "wb") creates, less the umask
constexpr mode_t REPLACING_FILE_MODE = 0600;  // until the old file's bits are copied
constexpr mode_t PERMISSION_BITS = 07777;

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

// The temporary file being written, for the signal handler: a static buffer
// and a flag, since the handler may do no more than unlink it.
char pending_temporary[OUTPUT_PATH_CAPACITY];
volatile sig_atomic_t temporary_pending = 0;
struct sigaction previous_actions[STOP_SIGNAL_COUNT];
bool handler_installed[STOP_SIGNAL_COUNT];

void remove_temporary_and_stop(int signal_number) {
  if (temporary_pending != 0) unlink(pending_temporary);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Blocked while the handler runs: it ends the process as soon as the
  // handler returns, by its default action.
  raise(signal_number);
}

// Holds the stop signals back for a scope, so that the temporary file is
// never there without the handler knowing of it.
class StopSignalsHeld {
 public:
  StopSignalsHeld() noexcept {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : STOP_SIGNALS) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

// With the stop signals held. A signal that is ignored stays ignored (nohup,
// a shell's background job): it would not have ended the process.
void install_handlers() noexcept {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_stop;
  sigemptyset(&action.sa_mask);
  for (const int s : STOP_SIGNALS) sigaddset(&action.sa_mask, s);
  for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
    handler_installed[i] = false;
    if (sigaction(STOP_SIGNALS[i], nullptr, &previous_actions[i]) != 0) continue;
    const bool ignored = (previous_actions[i].sa_flags & SA_SIGINFO) == 0 && previous_actions[i].sa_handler == SIG_IGN;
    if (!ignored) handler_installed[i] = sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
  }
}

// With the stop signals held; a signal that came meanwhile then acts as it
// did before the write.
void restore_handlers() noexcept {
  for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
    if (handler_installed[i]) sigaction(STOP_SIGNALS[i], &previous_actions[i], nullptr);
}

void note_failure(OutputFile& file, int error) noexcept {
  file.ok = false;
  if (file.error == 0) file.error = error;
}

bool copy_path(char (&to)[OUTPUT_PATH_CAPACITY], const char* from) noexcept {
  const std::size_t length = std::strlen(from);
  if (length >= OUTPUT_PATH_CAPACITY) return false;
  std::memcpy(to, from, length + 1);
  return true;
}

// The length of the folder part of a path, its last '/' included.
std::size_t folder_length(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

// A name under /proc (as /dev/stdout and /dev/fd/N lead to) stands for an
// open file of some process, a stream to write as it is, not a file to replace.
bool is_process_file(const char* path) noexcept { return std::strncmp(path, "/proc/", 6) == 0; }

// Follows the chain of symbolic links that path starts, into target. False
// when the file is better opened by its own name: the links loop, a name is
// too long or under /proc, or a folder on the way cannot be searched.
bool follow_links(const char* path, char (&target)[OUTPUT_PATH_CAPACITY], struct stat& info, bool& exists) noexcept {
  if (!copy_path(target, path)) return false;
  for (int hop = 0; hop <= LINKS_MAX; ++hop) {
    if (is_process_file(target)) return false;
    if (lstat(target, &info) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return true;
    }
    char link[OUTPUT_PATH_CAPACITY];
    const ssize_t length = readlink(target, link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    link[length] = '\0';
    // A relative link is read from the folder that holds it.
    const std::size_t keep = link[0] == '/' ? 0 : folder_length(target);
    if (keep + static_cast<std::size_t>(length) >= OUTPUT_PATH_CAPACITY) return false;
    std::memmove(target + keep, link, static_cast<std::size_t>(length) + 1);
  }
  return false;
}

// Whether rename may put a new file in place of this one: not in a sticky
// folder (as /tmp) where the file and the folder are another user's.
bool replaceable(const char* target, const struct stat& info) noexcept {
  const uid_t user = geteuid();
  if (user == 0 || info.st_uid == user) return true;
  char folder[OUTPUT_PATH_CAPACITY];
  const std::size_t keep = folder_length(target);
  if (keep == 0) {
    std::memcpy(folder, ".", 2);
  } else {
    std::memcpy(folder, target, keep);
    folder[keep] = '\0';
  }
  struct stat folder_info {};
  if (stat(folder, &folder_info) != 0) return false;
  return (folder_info.st_mode & S_ISVTX) == 0 || folder_info.st_uid == user;
}

std::uint64_t next_random(std::uint64_t& state) noexcept {
  // splitmix64: the names need only differ, not be secret (O_EXCL decides).
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Creates ".NAME.XXXXXX" beside target with O_EXCL, into pending_temporary;
// the descriptor, or -1 with errno set.
int create_temporary(const char* target, mode_t mode) noexcept {
  static std::uint64_t state = 0;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  state ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
           (static_cast<std::uint64_t>(getpid()) << 44);
  const std::size_t keep = folder_length(target);
  std::size_t name_length = std::strlen(target + keep);
  if (name_length > NAME_KEPT) name_length = NAME_KEPT;
  const std::size_t length = keep + 1 + name_length + 1 + RANDOM_CHARACTERS;
  if (length >= OUTPUT_PATH_CAPACITY) {
    errno = ENAMETOOLONG;
    return -1;
  }
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  char* name = pending_temporary;
  std::memcpy(name, target, keep);
  name[keep] = '.';
  std::memcpy(name + keep + 1, target + keep, name_length);
  name[keep + 1 + name_length] = '.';
  name[length] = '\0';
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::uint64_t bits = next_random(state);
    for (int i = 0; i < RANDOM_CHARACTERS; ++i, bits /= sizeof ALPHABET - 1)
      name[length - RANDOM_CHARACTERS + i] = ALPHABET[bits % (sizeof ALPHABET - 1)];
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void open_directly(OutputFile& file) noexcept {
  file.stream.reset(std::fopen(file.path, "wb"));
  if (!file.stream) {
    file.error = errno;
    return;
  }
  struct stat info {};
  file.regular = fstat(fileno(file.stream.get()), &info) == 0 && S_ISREG(info.st_mode);
  file.ok = true;
}

enum class Attempt { OPENED, FAILED, DIRECTLY };

// Opens the temporary file that is to replace file.target. FAILED when the
// target is there but cannot be written (as fopen would fail), DIRECTLY when
// no temporary file can be made or this target is not one to replace.
Attempt open_replacing(OutputFile& file) noexcept {
  struct stat info {};
  bool exists = false;
  if (!follow_links(file.path, file.target, info, exists)) return Attempt::DIRECTLY;
  // The name's own file, as the kernel finds it, must be the one the chain led to.
  struct stat named {};
  if (stat(file.path, &named) == 0) {
    if (!exists || named.st_dev != info.st_dev || named.st_ino != info.st_ino) return Attempt::DIRECTLY;
  } else if (exists) {
    return Attempt::DIRECTLY;
  }
  if (exists) {
    if (!S_ISREG(info.st_mode)) return Attempt::DIRECTLY;  // a device, a FIFO, a directory
    // A file that fopen could not open for writing is not replaced either.
    const int probe = open(file.target, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) {
      file.error = errno;
      return Attempt::FAILED;
    }
    close(probe);
    if (!replaceable(file.target, info)) return Attempt::DIRECTLY;
  }

  int fd = -1;
  {
    const StopSignalsHeld held;
    fd = create_temporary(file.target, exists ? REPLACING_FILE_MODE : NEW_FILE_MODE);
    if (fd < 0) return Attempt::DIRECTLY;
    temporary_pending = 1;
    install_handlers();
  }
  copy_path(file.temporary, pending_temporary);
  bool ready = true;
  if (exists) {
    struct stat made {};
    // The owner as well, where the user may give it (root may); the bits then.
    if (fstat(fd, &made) == 0 && (made.st_uid != info.st_uid || made.st_gid != info.st_gid)) {
      const bool given = fchown(fd, info.st_uid, info.st_gid) == 0;  // anyone but root may be refused
      static_cast<void>(given);
    }
    if (fchmod(fd, info.st_mode & PERMISSION_BITS) != 0) {
      file.error = errno;
      ready = false;
    }
  }
  if (ready) {
    file.stream.reset(fdopen(fd, "wb"));
    if (!file.stream) {
      file.error = errno;
      ready = false;
    }
  }
  if (!ready) {
    if (!file.stream) close(fd);
    file.stream.reset();
    const StopSignalsHeld held;
    unlink(file.temporary);
    temporary_pending = 0;
    restore_handlers();
    return Attempt::FAILED;
  }
  file.replacing = true;
  file.ok = true;
  return Attempt::OPENED;
}

bool finish_replacing(OutputFile& file) noexcept {
  std::FILE* stream = file.stream.release();
  // The bytes reach the disk before the name does, so that a crash right
  // after the rename does not leave an empty file under it.
  if (file.ok && std::fflush(stream) != 0) note_failure(file, errno);
  if (file.ok && fsync(fileno(stream)) != 0) note_failure(file, errno);
  if (std::fclose(stream) != 0) note_failure(file, errno);
  const StopSignalsHeld held;
  if (file.ok && std::rename(file.temporary, file.target) != 0) note_failure(file, errno);
  if (!file.ok) unlink(file.temporary);
  temporary_pending = 0;
  restore_handlers();
  return file.ok;
}

}  // namespace

OutputFile output_file_open(const char* path) noexcept {
  OutputFile file;
  file.path = path;
  if (path == nullptr) {
    file.error = EINVAL;
    return file;
  }
  if (open_replacing(file) == Attempt::DIRECTLY) {
    file.error = 0;
    open_directly(file);
  }
  return file;
}

void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept {
  if (!file.ok) return;
  if (std::fwrite(bytes, 1, count, file.stream.get()) != count) note_failure(file, errno);
}

void output_file_put(OutputFile& file, unsigned char byte) noexcept {
  if (!file.ok) return;
  if (std::putc(byte, file.stream.get()) == EOF) note_failure(file, errno);
}

bool output_file_finish(OutputFile& file) noexcept {
  if (!file.stream) return false;
  if (file.replacing) return finish_replacing(file);
  // fclose flushes the buffered tail, so a full disk often shows only here.
  const bool closed = std::fclose(file.stream.release()) == 0;
  if (!closed) note_failure(file, errno);
  if (!file.ok && file.regular) std::remove(file.path);
  return file.ok;
}
