#include "core/search_line.h"

void print_search_progress(const ProgressSink& progress, const GlobalColours& colours, double error) noexcept {
  const auto [bck, brd, aux] = colours;
  progress_line(progress, "bck=%d, brd=%d, aux=%d; error=%f\n", bck, brd, aux, error);
}
