#pragma once
// The names of the frames read from a file (--frames-from), for sequences
// longer than a command line holds: one name a line, or each ended by a NUL
// byte (-0), as find -print0, xargs -0 and tar --null -T write and read
// them. Empty names are passed over.

#include <string>
#include <vector>

#include "file_identity/file_identity.h"

struct FrameList {
  std::vector<std::string> names;
  FileIdentity identity;  // the file read, when it is one
  std::string fault;      // empty when read
};

// from is a file's name, or "-" for standard input.
FrameList frame_list_read(const std::string& from, bool null_separated);
