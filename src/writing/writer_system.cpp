/*
 * Hands the writer its system calls through a table of function pointers, chosen by one pointer
 * that starts at the table of plain forwards. The pointer is shared by the whole process and has
 * no lock, so a replacement belongs where no other thread is using it, and the table put in must
 * outlive its use.
 */
#include "writing/writer_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// write(2) goes on from the descriptor's own offset, so the last argument is not needed here.
ssize_t system_write(int fd, const void* bytes, std::size_t count, std::size_t) { return ::write(fd, bytes, count); }

ssize_t system_pwrite(int fd, const void* bytes, std::size_t count, off_t at) {
  return ::pwrite(fd, bytes, count, at);
}

int system_sync(int fd) { return ::fsync(fd); }

bool system_within_size_limit(std::size_t bytes) {
  rlimit limit {};
  // A limit that cannot be read counts as none.
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return bytes <= limit.rlim_cur;
}

int system_reserve(int fd, off_t length) {
#if defined(__linux__)
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
#else
  (void)fd;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int system_linkat(int old_folder, const char* old_name, int new_folder, const char* new_name, int flags) {
  return ::linkat(old_folder, old_name, new_folder, new_name, flags);
}

int system_renameat(int old_folder, const char* old_name, int new_folder, const char* new_name) {
  return ::renameat(old_folder, old_name, new_folder, new_name);
}

int system_open_old(int folder, const char* name, int flags) { return ::openat(folder, name, flags); }

// Filled by position: the order must be that of WriterSystem's fields.
constexpr WriterSystem SYSTEM = {
    system_write,  system_pwrite,  system_sync,     system_sync,       system_within_size_limit,
    system_reserve, system_linkat, system_renameat, system_open_old,
};

const WriterSystem* in_force = &SYSTEM;

}  // namespace

const WriterSystem& writer_system() noexcept { return *in_force; }

const WriterSystem& system_writer_system() noexcept { return SYSTEM; }

// Passing the returned pointer back later restores the earlier table.
const WriterSystem* writer_system_replace(const WriterSystem* table) noexcept {
  const WriterSystem* before = in_force;
  in_force = table != nullptr ? table : &SYSTEM;
  return before;
}
