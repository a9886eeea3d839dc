#pragma once
// Writing a whole output file, or removing what could not be written whole.

#include <cstddef>
#include <cstdio>

#include "image/file_owner.h"

// An output stream opened with "wb" that remembers whether every write so far
// succeeded and whether it names a regular file.
struct OutputFile {
  FileOwner stream;
  const char* path = nullptr;
  bool regular = false;
  bool ok = false;
  int error = 0;  // errno of the first failure to open, write or close, for a message
};

// Opens path for writing; ok is false when it cannot be opened.
OutputFile output_file_open(const char* path) noexcept;
void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept;
void output_file_put(OutputFile& file, unsigned char byte) noexcept;

// Closes the file and reports whether it was written and closed whole. A
// regular file that was not is removed; a device or a pipe is never removed,
// since removing such a path would destroy it rather than a partial file.
bool output_file_finish(OutputFile& file) noexcept;
