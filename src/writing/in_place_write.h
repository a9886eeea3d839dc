#pragma once
// Writing a regular file in place, as a careful editor does where the file
// cannot be replaced: the file ends holding either its old bytes or the
// whole new ones, never a part, whatever fails (a full disk, a file-size
// limit) and whatever signal comes in the middle.
//
// The old bytes are kept in memory first (the files written here are small:
// a screen file, a preview, a drawn screen), the new length is checked
// against the file-size limit and reserved on the disk before anything is
// written, and the signals that would end the process are held for the short
// write and delivered after it. Any failure puts the kept bytes back and the
// old length; only if even that fails is the file left empty, so that no
// part of a picture passes for the whole.

#include <cstddef>

#include "writing/output_outcome.h"

// fd is the file, open for writing, and for reading too where readable (a
// file its user may write but not read cannot have its bytes kept; a
// failure then leaves it empty).
OutputOutcome write_in_place(int fd, bool readable, const unsigned char* bytes, std::size_t count) noexcept;
