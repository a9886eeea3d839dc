#pragma once
// Whether two output names would write one file: the same file by device and
// inode where it exists (the same name, a symbolic link, a hard link), or,
// for a name that does not exist yet, the same entry of the same folder at
// the end of its links. Writing both would leave only the second.

bool outputs_are_one_file(const char* a, const char* b) noexcept;

#include <sys/types.h>

#include <string>
#include <tuple>

// Where a name would be written, as a key that compares equal for two names
// of one file: for many names at once, without comparing every pair.
struct OutputPlace {
  bool known = false;   // false: the name leads nowhere that can be told
  bool exists = false;  // an existing file (device and inode) or a new entry (folder and entry)
  dev_t device = 0;
  ino_t inode = 0;
  std::string entry;
  bool operator<(const OutputPlace& other) const noexcept {
    return std::tie(known, exists, device, inode, entry) <
           std::tie(other.known, other.exists, other.device, other.inode, other.entry);
  }
};
OutputPlace output_place_of(const char* path);
