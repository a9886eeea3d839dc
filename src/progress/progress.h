#pragma once
// Where the progress lines of a conversion go: standard error for the
// program, a callback for a front end that shows them some other way.

// Receives each progress line whole, with its line feed, as the program
// would print it.
struct ProgressSink {
  void (*emit)(void* context, const char* line) = nullptr;
  void* context = nullptr;
};

// The program's own sink: every line to standard error.
ProgressSink stderr_progress() noexcept;

// Formats one line with printf rules and hands it to the sink.
[[gnu::format(printf, 2, 3)]] void progress_line(const ProgressSink& sink, const char* format, ...) noexcept;
