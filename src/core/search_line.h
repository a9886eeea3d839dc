#pragma once
// The progress line of a search's improvement, the same wherever the search
// runs: "bck=%d, brd=%d, aux=%d; error=%f", and the colours as every line
// names them.

#include <string>

#include "core/global_colours.h"
#include "progress/progress.h"

// "bck=B, brd=R, aux=A".
std::string colours_text(const GlobalColours& colours);

// The line of a new best total of one picture; a line that cannot be made
// for want of memory is passed over.
void print_search_progress(const ProgressSink& progress, const GlobalColours& colours, double error) noexcept;
