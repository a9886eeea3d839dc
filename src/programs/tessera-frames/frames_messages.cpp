/*
 * Prints one-line failures on standard error and turns the outcome of writing an output into such
 * a line.
 */
#include "programs/tessera-frames/frames_messages.h"

#include <cstdio>

#include "programs/tessera-frames/frames_checks.h"

void print_frames_failure(const std::string& file, const std::string& fault) {
  std::fprintf(stderr, "%s: %s: %s\n", FRAMES_PROGRAM, file.c_str(), fault.c_str());
}

// A warning is printed but still counts as written; false means the failure was told.
bool told_written(const std::string& path, const OutputOutcome& outcome) {
  if (!output_written(outcome)) {
    print_frames_failure(quoted_name(path), output_failure_text(outcome));
    return false;
  }
  const std::string warning = output_warning_text(outcome);
  if (!warning.empty()) print_frames_failure(quoted_name(path), warning);
  return true;
}
