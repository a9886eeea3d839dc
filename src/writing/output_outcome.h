#pragma once
// What became of one output file: the one value every message about it is
// made from.

#include <string>

enum OutputDone {
  OUTPUT_NOT_WRITTEN,       // nothing changed: an old file is as it was, a new name was not made
  OUTPUT_REPLACED,          // a new file holds the name (or a new name was made)
  OUTPUT_WRITTEN_IN_PLACE,  // the old file itself now holds the whole new bytes
  OUTPUT_STREAMED,          // a device or a pipe took every byte
  OUTPUT_STREAM_CUT,        // a device or a pipe failed part-way: what it took, it keeps
  OUTPUT_LEFT_EMPTY,        // written in place, failed, and the old bytes could not be put back
};

// The step that failed, or for a replacement that succeeded, the folder sync
// that did not (folder_unsynced).
enum OutputStep {
  STEP_NONE,
  STEP_OPEN,        // opening the name, or making its temporary file
  STEP_CHANGED,     // the file at the name changed between its check and its opening
  STEP_READ_OLD,    // keeping the old bytes before a write in place
  STEP_LIMIT,       // the new length passes the file-size limit
  STEP_RESERVE,     // reserving the new length on the disk
  STEP_WRITE,
  STEP_SYNC,
  STEP_LINK,        // naming the anonymous temporary file
  STEP_RENAME,
  STEP_SYNC_FOLDER,
  STEP_GIVEN_UP,    // the caller gave the write up (an encoder failed)
};

struct OutputOutcome {
  OutputDone done = OUTPUT_NOT_WRITTEN;
  OutputStep step = STEP_NONE;
  int error = 0;                 // errno of the failed step, 0 where it has none
  bool folder_unsynced = false;  // replaced, but the folder's entry may not be on the disk yet
  int folder_error = 0;
};

// Whether the whole new file is at the name (or in the stream).
bool output_written(const OutputOutcome& outcome) noexcept;

// For a failure: the operation and its reason, as "cannot write: No space
// left on device"; a file left empty says so too.
std::string output_failure_text(const OutputOutcome& outcome);

// For a write that succeeded but deserves a word (the folder not synced) or
// a failure that lost the old file (left empty): the line to print, else
// empty.
std::string output_warning_text(const OutputOutcome& outcome);
