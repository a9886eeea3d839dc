/*
 * Turns the record of one write into a success test and message texts: a failure joins a phrase
 * for its step with the system's reason, and the warning reuses that text for a file left empty.
 */
#include "writing/output_outcome.h"

#include <cstring>

namespace {

// strerror(0) would read as success inside a failure message, so 0 gets its own words.
std::string reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

const char* operation(OutputStep step) noexcept {
  switch (step) {
    case STEP_NONE: return "cannot write";
    case STEP_OPEN: return "cannot create";
    case STEP_CHANGED: return "cannot write";
    case STEP_READ_OLD: return "cannot read the old file";
    case STEP_LIMIT: return "cannot write";
    case STEP_RESERVE: return "cannot write";
    case STEP_WRITE: return "cannot write";
    case STEP_SYNC: return "cannot sync";
    case STEP_LINK: return "cannot name the temporary file";
    case STEP_RENAME: return "cannot replace";
    case STEP_SYNC_FOLDER: return "cannot sync the folder";
    case STEP_GIVEN_UP: return "cannot write";
  }
  return "cannot write";
}

}  // namespace

// An unsynced folder does not count against the write, since the new file already holds the name.
bool output_written(const OutputOutcome& outcome) noexcept {
  return outcome.done == OUTPUT_REPLACED || outcome.done == OUTPUT_WRITTEN_IN_PLACE ||
         outcome.done == OUTPUT_STREAMED;
}

std::string output_failure_text(const OutputOutcome& outcome) {
  std::string text = operation(outcome.step);
  // This step is recorded with error 0, so the last branch would say only "unknown error".
  if (outcome.step == STEP_CHANGED) {
    text += ": the file at the name changed while it was opened";
  } else if (outcome.step == STEP_GIVEN_UP && outcome.error == 0) {
    text += ": the encoder failed";
  } else {
    text += ": " + reason(outcome.error);
  }
  if (outcome.done == OUTPUT_LEFT_EMPTY) text += "; its old bytes could not be put back, and it was left empty";
  return text;
}

std::string output_warning_text(const OutputOutcome& outcome) {
  if (outcome.done == OUTPUT_LEFT_EMPTY) return output_failure_text(outcome);
  if (output_written(outcome) && outcome.folder_unsynced)
    return "written, but its folder could not be synced (" + reason(outcome.folder_error) +
           "): a crash now may bring back the old file";
  // An ordinary failure ends here too, so an empty text is no proof of success.
  return {};
}
