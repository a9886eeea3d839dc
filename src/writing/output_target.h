#pragma once
// Where an output name leads: the folder and the entry in it at the end of
// its chain of symbolic links, held by a descriptor of the folder so that
// the length of the path never matters again.

#include <sys/stat.h>

#include <climits>

enum TargetKind {
  TARGET_FILE,     // an entry in a folder: a regular file, or nothing yet
  TARGET_STREAM,   // anything else (a device, a pipe, a folder, an open file under /proc): opened by its name
  TARGET_REFUSED,  // the name cannot be written, as opening it would fail; error says why
};

struct OutputTarget {
  TargetKind kind = TARGET_REFUSED;
  int error = 0;
  int folder = -1;  // for TARGET_FILE: the folder, opened O_PATH; the caller closes it
  char name[NAME_MAX + 1] = {};
  bool exists = false;
  struct stat info {};  // of the entry, when it exists
};

OutputTarget output_target_find(const char* path) noexcept;
