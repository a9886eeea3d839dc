#pragma once
// Which file a name or an open stream stands for, by device and inode, so
// that every name of one file (the same name twice, a symbolic link, a hard
// link) compares equal: a program can refuse an output that is its input.

#include <sys/stat.h>

#include <cstdio>

struct FileIdentity {
  bool known = false;  // false: no file (a name that does not exist), or no answer
  dev_t device = 0;
  ino_t inode = 0;
};

inline FileIdentity identity_of(const struct stat& info) noexcept { return {true, info.st_dev, info.st_ino}; }

// The file an open stream reads or writes.
inline FileIdentity file_identity_of(std::FILE* stream) noexcept {
  struct stat info {};
  if (stream == nullptr || fstat(fileno(stream), &info) != 0) return {};
  return identity_of(info);
}

// The file a name stands for, through any symbolic links; unknown when the
// name stands for nothing.
inline FileIdentity file_identity_at(const char* path) noexcept {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return {};
  return identity_of(info);
}

inline bool same_file(const FileIdentity& a, const FileIdentity& b) noexcept {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}
