#include "writing/in_place_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "writing/pending_temporary.h"
#include "writing/writer_system.h"

namespace {

bool write_all_at(int fd, const unsigned char* bytes, std::size_t count, off_t at, int& error) noexcept {
  while (count > 0) {
    const ssize_t n = writer_system().pwrite(fd, bytes, count, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += n;
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, unsigned char* bytes, std::size_t count, int& error) noexcept {
  for (off_t at = 0; count > 0;) {
    const ssize_t n = pread(fd, bytes, count, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = EIO;  // shorter than it said: changed under us
      return false;
    }
    bytes += n;
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sync_data(int fd, int& error) noexcept {
  if (writer_system().sync_file(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
  error = errno;
  return false;
}

// Asks the file system for the blocks of the new length, so that a full disk
// shows before the first byte is written. A file system that cannot reserve
// (no fallocate) is written without.
bool reserve(int fd, std::size_t count, int& error) noexcept {
  if (writer_system().reserve(fd, static_cast<off_t>(count)) == 0) return true;
  // EINVAL also for a length of 0: nothing to reserve.
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == ENODEV) return true;
  error = errno;
  return false;
}

struct Kept {
  unsigned char* bytes = nullptr;
  std::size_t length = 0;
  bool whole = false;
  ~Kept() { std::free(bytes); }
};

// Puts the old file back: the bytes that may have been overwritten (all of
// them once the length was changed) and the old length.
bool restore(int fd, const Kept& kept, std::size_t written, bool truncated) noexcept {
  if (!kept.whole) return false;
  int error = 0;
  const std::size_t span = truncated || written > kept.length ? kept.length : written;
  if (!write_all_at(fd, kept.bytes, span, 0, error)) return false;
  if (ftruncate(fd, static_cast<off_t>(kept.length)) != 0) return false;
  return sync_data(fd, error);
}

}  // namespace

OutputOutcome write_in_place(int fd, bool readable, const unsigned char* bytes, std::size_t count) noexcept {
  OutputOutcome outcome;
  const auto fail = [&](OutputStep step, int error) {
    outcome.done = OUTPUT_NOT_WRITTEN;
    outcome.step = step;
    outcome.error = error;
    return outcome;
  };
  // From the old bytes kept to the last sync: a signal that would end the
  // process waits, so that it finds the file old or new.
  const CleanupSignalsHeld held;
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail(STEP_READ_OLD, errno);
  Kept kept;
  kept.length = static_cast<std::size_t>(info.st_size);
  if (readable) {
    kept.bytes = static_cast<unsigned char*>(std::malloc(kept.length > 0 ? kept.length : 1));
    if (kept.bytes == nullptr) return fail(STEP_READ_OLD, ENOMEM);
    int error = 0;
    if (!read_all(fd, kept.bytes, kept.length, error)) return fail(STEP_READ_OLD, error);
    kept.whole = true;
  }
  // Past the file-size limit a write fails part-way (EFBIG), so a file that
  // cannot fit is not begun.
  if (!writer_system().within_size_limit(count)) return fail(STEP_LIMIT, EFBIG);
  int error = 0;
  if (!reserve(fd, count, error)) {
    // Blocks reserved past the old end are given back.
    if (ftruncate(fd, static_cast<off_t>(kept.length)) != 0) {}
    return fail(STEP_RESERVE, error);
  }

  OutputStep failed = STEP_NONE;
  bool truncated = false;
  std::size_t written = count;
  if (!write_all_at(fd, bytes, count, 0, error)) {
    failed = STEP_WRITE;
  } else if (count != kept.length && (truncated = true, ftruncate(fd, static_cast<off_t>(count)) != 0)) {
    error = errno;
    failed = STEP_WRITE;
  } else if (!sync_data(fd, error)) {
    failed = STEP_SYNC;
  }
  if (failed == STEP_NONE) {
    outcome.done = OUTPUT_WRITTEN_IN_PLACE;
    return outcome;
  }
  fail(failed, error);
  if (!restore(fd, kept, written, truncated)) {
    // The last resort: empty, since a mix of old and new bytes would pass
    // for a picture.
    if (ftruncate(fd, 0) != 0) {}
    outcome.done = OUTPUT_LEFT_EMPTY;
  }
  return outcome;
}
