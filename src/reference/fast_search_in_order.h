#pragma once
// The fast search driven the way the literal one is, for the tests and the
// benchmark to hold the two side by side: the one-thread loop over the
// combinations, and one cell at a time.

#include "core/column_carry.h"
#include "search/fast_search.h"

// The search of search_global_colours, among the combinations allowed.
GlobalColours fast_search_global_colours(FastSearch& search, ScreenImage& screen, Image& preview,
                                         const ProgressSink& progress = stderr_progress(),
                                         const ColourChoice& allowed = ColourChoice{}) noexcept;

// try_cell on the fast kernels, with the same arguments and effects.
double fast_try_cell(FastSearch& search, ScreenImage& screen, Image& preview, ColumnCarry& carry, std::int32_t x,
                     std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd, int aux) noexcept;
