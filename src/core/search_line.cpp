/*
 * Builds the text naming the three screen-wide colours and sends it with the error to the progress
 * sink; the empty catch keeps a failed allocation from leaving the noexcept function.
 */
#include "core/search_line.h"

std::string colours_text(const GlobalColours& colours) {
  return "bck=" + std::to_string(colours.bck) + ", brd=" + std::to_string(colours.brd) +
         ", aux=" + std::to_string(colours.aux);
}

void print_search_progress(const ProgressSink& progress, const GlobalColours& colours, double error) noexcept try {
  progress_line(progress, "%s; error=%f\n", colours_text(colours).c_str(), error);
} catch (...) {
}
