/*
 * Reads a stream character by character and cuts it into names at the chosen separator.
 */
#include "programs/tessera-frames/frame_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reading/file_owner.h"

FrameList frame_list_read(const std::string& from, bool null_separated) {
  FrameList list;
  // Stays empty for standard input, which is therefore not closed here.
  FileOwner owned;
  std::FILE* stream = stdin;
  if (from != "-") {
    owned.reset(std::fopen(from.c_str(), "rb"));
    if (!owned) {
      list.fault = std::string("cannot open: ") + std::strerror(errno);
      return list;
    }
    stream = owned.get();
  }
  list.identity = file_identity_of(stream);
  const int end = null_separated ? '\0' : '\n';
  std::string name;
  for (int c = std::fgetc(stream);; c = std::fgetc(stream)) {
    // The end of input closes a name too, so a last line without a newline still counts.
    if (c == EOF || c == end) {
      if (!name.empty()) list.names.push_back(name);
      name.clear();
      if (c == EOF) break;
      continue;
    }
    name.push_back(static_cast<char>(c));
  }
  // fgetc gives EOF for an error as well as for the end; names read before the error stay in the
  // list.
  if (std::ferror(stream)) list.fault = std::string("cannot be read: ") + std::strerror(errno);
  return list;
}
