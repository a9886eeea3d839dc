#pragma once
// The fast search driven the way the literal one is, for the tests and the
// benchmark to hold the two side by side: the one-thread loop over the
// combinations, the search on threads with its winner drawn, and one cell at
// a time.

#include "core/column_carry.h"
#include "search/fast_search.h"
#include "search/parallel_search.h"

// The search of search_global_colours, among the combinations allowed: the
// winner, its colour bytes and bitmap drawn into screen.
GlobalColours fast_search_global_colours(FastSearch& search, ScreenImage& screen,
                                         const ProgressSink& progress = stderr_progress(),
                                         const ColourChoice& allowed = ColourChoice{}) noexcept;

// The same on threads: the winner, drawn by the lead.
GlobalColours parallel_search_global_colours(ParallelSearch& search, ScreenImage& screen,
                                             const ProgressSink& progress = stderr_progress(),
                                             const ColourChoice& allowed = ColourChoice{}) noexcept;

// try_cell on the fast kernels, with the same arguments and effects, the
// cell's preview pixels included.
double fast_try_cell(FastSearch& search, ScreenImage& screen, Image& preview, ColumnCarry& carry, std::int32_t x,
                     std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd, int aux) noexcept;
