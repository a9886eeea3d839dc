#pragma once
// The system calls through which the writer's steps can fail in a way that
// must leave the old file as it was: one table, the system's own unless a
// test puts one of its own in its place, so that every failure path (a sync
// that fails after the rename, a write that fails half-way, a signal in the
// middle of a write in place) can be driven on any machine. The writer
// knows nothing of faults; it only makes its calls through this table.

#include <sys/types.h>

#include <cstddef>

struct WriterSystem {
  // write(2) of count bytes, of which at were written to the file before.
  ssize_t (*write)(int fd, const void* bytes, std::size_t count, std::size_t at);
  // pwrite(2), for a file written in place.
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t at);
  // fsync(2) of a file, and of the folder that holds its name.
  int (*sync_file)(int fd);
  int (*sync_folder)(int fd);
  // Whether a file of bytes bytes lies within the file-size limit.
  bool (*within_size_limit)(std::size_t bytes);
  // Reserves the first length bytes of a file written in place on the disk
  // (fallocate(2), keeping the size): 0, or -1 with errno.
  int (*reserve)(int fd, off_t length);
  // linkat(2) and renameat(2), which give a replacement its name.
  int (*linkat)(int old_folder, const char* old_name, int new_folder, const char* new_name, int flags);
  int (*renameat)(int old_folder, const char* old_name, int new_folder, const char* new_name);
  // openat(2) of the old file itself, to be written in place.
  int (*open_old)(int folder, const char* name, int flags);
};

// The table in force.
const WriterSystem& writer_system() noexcept;

// The system's own table.
const WriterSystem& system_writer_system() noexcept;

// Puts table in the place of the one in force (null: the system's own again),
// for the tests; the one before.
const WriterSystem* writer_system_replace(const WriterSystem* table) noexcept;
