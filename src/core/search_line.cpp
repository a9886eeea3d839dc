#include "core/search_line.h"

void print_search_progress(const ProgressSink& progress, int bck, int brd, int aux, double error) noexcept {
  progress_line(progress, "bck=%d, brd=%d, aux=%d; error=%f\n", bck, brd, aux, error);
}
