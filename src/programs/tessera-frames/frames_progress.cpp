/*
 * Prints lines on a stream and, on a terminal, keeps a status line beneath them. A new line first
 * erases the status, then the status is drawn again below it. Nothing here locks, so calls from
 * several threads must be serialised by the caller.
 */
#include "programs/tessera-frames/frames_progress.h"

namespace {

// A carriage return and "erase to the end of the line".
constexpr const char* ERASE_LINE = "\r\033[K";

void redraw(FramesProgress& progress) noexcept {
  if (!progress.terminal || progress.status.empty()) return;
  std::fputs(ERASE_LINE, progress.stream);
  std::fputs(progress.status.c_str(), progress.stream);
  std::fflush(progress.stream);
}

// Cannot throw although it takes a string: the caller builds the text, inside its own try block.
void set_status(FramesProgress& progress, std::string status) noexcept {
  if (!progress.terminal) return;
  progress.status = std::move(status);
  redraw(progress);
}

void emit(void* context, const char* line) { frames_progress_line(*static_cast<FramesProgress*>(context), line); }

}  // namespace

FramesProgress frames_progress_new(std::FILE* stream, bool terminal) {
  FramesProgress progress;
  progress.stream = stream;
  progress.terminal = terminal;
  return progress;
}

// The sink keeps a pointer to progress, which must therefore outlive it and stay in place.
ProgressSink frames_progress_sink(FramesProgress& progress) noexcept { return ProgressSink{emit, &progress}; }

// The line must bring its own line feed; without one the redraw would erase it on a terminal.
void frames_progress_line(FramesProgress& progress, const char* line) noexcept {
  if (progress.terminal && !progress.status.empty()) std::fputs(ERASE_LINE, progress.stream);
  std::fputs(line, progress.stream);
  redraw(progress);
}

// An unchanged count is not redrawn. Failing to build the text only loses a status update, never
// the search.
void frames_progress_search(FramesProgress& progress, int settled, int count) noexcept try {
  if (!progress.terminal || settled == progress.last_settled) return;
  progress.last_settled = settled;
  set_status(progress, "searching: " + std::to_string(settled) + " of " + std::to_string(count) +
                           " combinations settled");
} catch (...) {
}

void frames_progress_measure(FramesProgress& progress, int frame, int count) noexcept try {
  set_status(progress, "searching: " + std::to_string(frame) + " of " + std::to_string(count) +
                           " frames measured under every combination");
} catch (...) {
}

void frames_progress_frame(FramesProgress& progress, int frame, int count) noexcept try {
  set_status(progress, "drawing frame " + std::to_string(frame) + " of " + std::to_string(count));
} catch (...) {
}

// Emptying the status keeps later lines from drawing it again.
void frames_progress_clear(FramesProgress& progress) noexcept {
  if (progress.terminal && !progress.status.empty()) {
    std::fputs(ERASE_LINE, progress.stream);
    std::fflush(progress.stream);
  }
  progress.status.clear();
}
