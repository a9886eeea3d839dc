#pragma once
// The one way both programs write an output file: whole or not at all.
//
// A regular file (or a name that does not exist yet) is written into a
// temporary file in the same folder, which is flushed to the disk and then
// renamed over the name, so that the name holds either its old file or the
// whole new one, never a part. A replaced file keeps its permission bits; a
// new one gets those fopen(path, "wb") would give it. A name that is a
// symbolic link is written at the end of its chain of links, and the links
// stay. SIGINT, SIGTERM and SIGHUP during the write remove the temporary file
// before they end the process, as they would have ended it.
//
// Where no temporary file can be made beside the target (a folder that is not
// writable, holding a writable file), and for a device, a pipe or a FIFO, the
// name itself is opened with fopen(path, "wb") and written directly; a
// regular file written so is removed when it could not be written whole.
//
// One file is written at a time: the signal handlers know of one temporary
// file.

#include <climits>
#include <cstddef>
#include <cstdio>

#include "image/file_owner.h"

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

constexpr std::size_t OUTPUT_PATH_CAPACITY = PATH_MAX;

// An output being written, and whether every step so far succeeded.
struct OutputFile {
  FileOwner stream;
  const char* path = nullptr;  // the name given
  bool replacing = false;      // written into temporary, renamed over target when whole
  bool regular = false;        // written directly, and a regular file
  bool ok = false;
  int error = 0;  // errno of the first failure to open, write, flush or rename, for a message
  char target[OUTPUT_PATH_CAPACITY] = {};     // path with its links followed, when replacing
  char temporary[OUTPUT_PATH_CAPACITY] = {};  // the temporary file, when replacing
};

// Opens path for writing; ok is false (and error says why) when it cannot be
// opened, in which case nothing has been made.
OutputFile output_file_open(const char* path) noexcept;
void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept;
void output_file_put(OutputFile& file, unsigned char byte) noexcept;

// Ends the write and reports whether the file was written whole. When it was
// not (a failed write, or ok cleared by the caller, say for an encoder that
// failed), the temporary file is removed and the old file stays as it was; a
// regular file written directly is removed; a device or a pipe is never
// removed, since removing such a path would destroy it rather than a partial
// file.
bool output_file_finish(OutputFile& file) noexcept;
