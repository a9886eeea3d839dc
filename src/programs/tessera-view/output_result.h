#pragma once
// How writing an output file ended, for the one-line message.

#include "writing/output_outcome.h"

constexpr int OUTPUT_DETAIL_CAPACITY = 128;

struct OutputResult {
  bool ok = false;
  OutputOutcome outcome;  // what the writer did, and why
  char detail[OUTPUT_DETAIL_CAPACITY] = {};  // the encoder's own reason, if it gave one
};
