#pragma once
// The progress line of a search's improvement, the same wherever the search
// runs: "bck=%d, brd=%d, aux=%d; error=%f".

#include "core/global_colours.h"
#include "progress/progress.h"

void print_search_progress(const ProgressSink& progress, const GlobalColours& colours, double error) noexcept;
