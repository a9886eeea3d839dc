#include "progress/progress.h"

#include <cstdarg>
#include <cstdio>

namespace {
// The longest line is a search line with a total near 2.8e17 written with
// six decimals, some 60 characters.
constexpr int PROGRESS_LINE_CAPACITY = 128;

void emit_to_stderr(void*, const char* line) { std::fputs(line, stderr); }
}  // namespace

ProgressSink stderr_progress() noexcept { return ProgressSink{emit_to_stderr, nullptr}; }

void progress_line(const ProgressSink& sink, const char* format, ...) noexcept {
  if (sink.emit == nullptr) return;
  char line[PROGRESS_LINE_CAPACITY];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  sink.emit(sink.context, line);
}
