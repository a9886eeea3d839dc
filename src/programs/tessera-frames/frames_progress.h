#pragma once
// What tessera-frames tells on standard error: the search's lines and the
// frames' lines, and on a terminal a status line below them that is
// redrawn in place (combinations settled, the frame being drawn). When
// standard error is not a terminal there is no status line, so a log holds
// the lines alone.

#include <cstdio>
#include <memory>
#include <string>

#include "progress/progress.h"

struct FramesProgress {
  std::FILE* stream = nullptr;
  bool terminal = false;
  std::string status;  // shown under the lines, on a terminal
  int last_settled = -1;
};

FramesProgress frames_progress_new(std::FILE* stream, bool terminal);

// A sink for the search's lines, each printed above the status line.
ProgressSink frames_progress_sink(FramesProgress& progress) noexcept;

void frames_progress_line(FramesProgress& progress, const char* line) noexcept;
void frames_progress_search(FramesProgress& progress, int settled, int count) noexcept;
// The first pass of a split: frames measured under every combination.
void frames_progress_measure(FramesProgress& progress, int frame, int count) noexcept;
void frames_progress_frame(FramesProgress& progress, int frame, int count) noexcept;
// Takes the status line away, before the last lines or a message.
void frames_progress_clear(FramesProgress& progress) noexcept;
