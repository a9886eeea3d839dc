#pragma once
// The one way every program here writes an output file: whole or not at all.
//
//   target                          how it is written                         what a failure leaves
//   ------------------------------  ----------------------------------------  ------------------------------
//   a new name                      temporary file beside it, renamed over    nothing
//                                   the name once whole and on the disk
//   a regular file that can be      the same; the new file is given the old   the old file as it was
//   replaced                        one's owner, group, bits, ACL, extended
//                                   attributes and inode flags first
//   a regular file that must be     in place: old bytes kept, new length      the old file as it was (left
//   written in place (see below)    checked and reserved, written with the    empty only if even its old
//                                   ending signals held, then synced          bytes cannot be put back)
//   a device, a pipe, a FIFO, an    as it is, in order                        what it took
//   open file under /proc
//   a name that cannot be written   not at all (refused at open)              nothing changed
//
// A file is written in place where a replacement could not keep what it has
// (another user's file, a group the user may not give, an attribute or an
// inode flag that cannot be carried over), where every name of it must see
// the new bytes (more than one hard link), where the folder refuses new
// entries (EACCES, EPERM, EROFS) or lets none go (append-only), where the
// rename is refused (a file mounted over its name, as containers mount
// single files: EBUSY, EXDEV), and in a sticky folder where the file is
// another user's. A new name in an append-only folder is made from an
// anonymous file linked in once whole. A name that is a symbolic link is
// written at the end of its chain of links, and the links stay; nothing
// written directly is ever removed, and a link never.
//
// A replacement is final once renamed: a folder sync that fails after it is
// a warning on a written file, not a failure.
//
// The signal handlers know every temporary file there is, so that a signal
// that ends the process leaves none of them.

#include <climits>
#include <cstddef>

#include "writing/output_outcome.h"
#include "writing/output_target.h"

enum OutputWay {
  OUTPUT_CLOSED,     // not open, or finished
  OUTPUT_REPLACING,  // into a temporary file, renamed over the target when whole
  OUTPUT_IN_PLACE,   // gathered in memory, then written over the old file itself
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
  bool ok = false;   // a caller may clear it to give the write up
  int error = 0;     // errno of the first failure, for a message
  OutputStep failed_step = STEP_NONE;
  OutputOutcome outcome;  // once finished (or refused at open): what became of the file
  int fd = -1;
  int folder = -1;          // the target's folder, when replacing or in place
  bool anonymous = false;   // the temporary file has no name yet
  bool link_as_name = false;  // an anonymous file linked straight in as the new name (append-only folder)
  bool readable = false;    // in place: the old bytes can be read, and so kept
  bool expected_known = false;  // the file found at the name, which an opening in place must meet
  dev_t expected_device = 0;
  ino_t expected_inode = 0;
  char name[NAME_MAX + 1] = {};       // the target's entry in folder
  char temporary[NAME_MAX + 1] = {};  // the temporary file's entry, once it has one
  std::size_t streamed = 0;  // bytes that went out so far
  unsigned char* staged = nullptr;  // in place: the whole new file
  std::size_t staged_size = 0;
  std::size_t staged_capacity = 0;
  std::size_t buffered = 0;
  unsigned char* buffer = nullptr;  // OUTPUT_BUFFER_BYTES, while being written
  bool staged_whole = false;        // output_file_stage has run: only the commit is left
};

// Opens path for writing. False (and error and outcome say why) when it
// cannot be opened; then nothing has been made or changed.
bool output_file_open(OutputFile& file, const char* path) noexcept;
void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept;
// Ends the write and reports whether the file was written whole; outcome
// says what was done and why. When it was not (a failed write, or ok
// cleared by the caller, say for an encoder that failed), the temporary file
// is removed and the old file stays as it was; a device or a pipe keeps
// what it took.
bool output_file_finish(OutputFile& file) noexcept;

// For a program that writes several files as one: all of output_file_finish
// but its last step. A replacement is whole on the disk under its temporary
// name, a write in place gathered in memory; the old file is as it was.
// output_file_commit then puts it in place (renames it, or writes the old
// file), and is short; a file given up after staging (destroyed, or never
// committed) leaves the old file and no temporary. A device or a pipe is
// written as it comes, staged or not. False when it cannot be written
// whole; outcome says why.
bool output_file_stage(OutputFile& file) noexcept;
bool output_file_commit(OutputFile& file) noexcept;

// For tests: whether the temporary file may be made without a name (true
// unless set otherwise), so that the named fallback can be tried too.
void output_file_allow_anonymous(bool allow) noexcept;
