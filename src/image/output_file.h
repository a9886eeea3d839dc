#pragma once
// The one way both programs write an output file: whole or not at all.
//
// A regular file (or a name that does not exist yet) is written into a
// temporary file in the same folder, which is flushed to the disk and then
// renamed over the name, so that the name holds either its old file or the
// whole new one, never a part. Where the system allows, the temporary file
// has no name until just before the rename, so that nothing of it is left
// even when the process is killed; else it is ".NAME.XXXXXX", which a signal
// that ends the process removes first. A replaced file keeps its owner and
// group, its permission bits, its access control list and its extended
// attributes; a new one gets what open(path, O_CREAT, 0666) would give it. A
// name that is a symbolic link is written at the end of its chain of links,
// and the links stay.
//
// The old file is written in place instead (truncated and rewritten, as a
// plain open for writing would) where a replacement could not keep what it
// has (another user's file, a group the user may not give, an attribute that
// cannot be copied), where the folder refuses new entries (EACCES, EPERM,
// EROFS), where the rename is refused (a file mounted over, as containers
// mount single files: EBUSY, EXDEV), and in a sticky folder where the file is
// another user's. A device, a pipe, a FIFO or an open file under /proc is
// written as it is. A file written in place that cannot be written whole is
// left empty, so that no part of a file passes for the whole; nothing written
// directly is ever removed, and a link never.
//
// One file is written at a time: the signal handlers know of one temporary
// file.

#include <climits>
#include <cstddef>

#include "image/output_target.h"

enum OutputWay {
  OUTPUT_CLOSED,     // not open, or finished
  OUTPUT_REPLACING,  // into a temporary file, renamed over the target when whole
  OUTPUT_IN_PLACE,   // into the old file itself, left empty if the write fails
  OUTPUT_STREAM,     // a device, a pipe: written as it is
};

constexpr std::size_t OUTPUT_BUFFER_BYTES = 65536;

// An output being written, and whether every step so far succeeded. Not
// copied or moved: the handlers may know it by its temporary file. One that
// is destroyed before output_file_finish is given up, as a failed write is.
struct OutputFile {
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const char* path = nullptr;  // the name given
  OutputWay way = OUTPUT_CLOSED;
  bool ok = false;
  int error = 0;  // errno of the first failure to open, write, flush or rename, for a message
  int fd = -1;
  int folder = -1;          // the target's folder, when replacing or in place
  bool anonymous = false;   // the temporary file has no name yet
  char name[NAME_MAX + 1] = {};       // the target's entry in folder
  char temporary[NAME_MAX + 1] = {};  // the temporary file's entry, once it has one
  std::size_t buffered = 0;
  unsigned char buffer[OUTPUT_BUFFER_BYTES];
};

// Opens path for writing. False (and error says why) when it cannot be
// opened; then nothing has been made or changed.
bool output_file_open(OutputFile& file, const char* path) noexcept;
void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept;
void output_file_put(OutputFile& file, unsigned char byte) noexcept;

// Ends the write and reports whether the file was written whole. When it was
// not (a failed write, or ok cleared by the caller, say for an encoder that
// failed), the temporary file is removed and the old file stays as it was; a
// file written in place is left empty; a device or a pipe is left alone.
bool output_file_finish(OutputFile& file) noexcept;

// For tests: whether the temporary file may be made without a name (true
// unless set otherwise), so that the named fallback can be tried too.
void output_file_allow_anonymous(bool allow) noexcept;
