#pragma once
// How writing an output file ended, for the one-line message.

constexpr int OUTPUT_DETAIL_CAPACITY = 128;

struct OutputResult {
  bool ok = false;
  bool created = false;  // false: the file could not be opened for writing at all
  int system_error = 0;  // errno of the first failure, 0 when the encoder failed on its own
  char detail[OUTPUT_DETAIL_CAPACITY] = {};  // the encoder's own reason, if it gave one
};
