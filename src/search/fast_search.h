#pragma once
// The fast search on one thread's memory: the same choices, totals and
// drawing as assign_cell_colours and search_global_colours, reached with far
// less work (see fast_kernels_impl.h for why the results are the same). The
// programs run it on threads (parallel_search.h), the search over frames
// once per frame (sequence/shared_search.h).

#include <memory>

#include "colour/linear_image.h"
#include "image/image.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "progress/progress.h"
#include "search/colour_choice.h"
#include "search/combo_outcome.h"
#include "kernels/fast_kernels.h"
#include "screen/screen_image.h"

// The three parts of a search, each obtained before the run starts.

// The picture as the kernels read it, once for every thread that searches
// it: its strips in the search's own form, which can also be drawn, or
// compact (16-bit values, a quarter of the room), which measures totals
// alike but cannot draw. Exactly one of the two is there.
struct SearchPicture {
  std::unique_ptr<StripPicture> full;
  std::unique_ptr<CompactStrips> compact;
};

// One thread's memory: what it learns only guides its own work, never the
// result.
struct ThreadMemory {
  std::unique_ptr<CellMemos> memos;  // each cell's last winner, tried first
  PaletteTerms palette;              // the thread's own copy
  // Strips in the order the search works them: the heaviest strips of the
  // best combination so far first, so that a worse one is given up sooner.
  int strip_order[SCREEN_COLUMNS];
  double cell_errors[SCREEN_COLUMNS][SCREEN_ROWS];
  // Whether brd and aux scored alike on a double-wide pixel that the last
  // fast_combo_total looked at.
  bool brd_aux_ties;
};

// A search: the picture (its own, as the lead of a search on several threads
// holds it, or its lead's, as a worker reads it), one thread's memory, and,
// where it draws the winner, the drawing.
struct FastSearch {
  std::unique_ptr<SearchPicture> own_picture;  // null in a worker
  const SearchPicture* picture;
  ThreadMemory memory;
  std::unique_ptr<ScreenDrawing> drawing;  // only in the lead of full strips, which draws
  const KernelSet* kernels;
};

// Null when memory runs out.
std::unique_ptr<FastSearch> fast_search_new(const KernelSet& kernels = best_kernels()) noexcept;

// A search that holds its picture as compact strips, for many pictures at
// once: it measures totals (fast_combo_total) with the same results, a
// little slower, but cannot draw. Null when memory runs out.
std::unique_ptr<FastSearch> fast_search_new_compact(const KernelSet& kernels = best_kernels()) noexcept;

// Takes in the working picture.
void fast_search_prepare(FastSearch& search, const LinearImage& picture) noexcept;

// A worker that reads lead's strips, which must outlive it; null when memory
// runs out. It can measure totals (fast_combo_total) but not draw.
std::unique_ptr<FastSearch> fast_search_worker_new(const FastSearch& lead) noexcept;

// Readies a worker for the picture the lead was just prepared with.
void fast_search_worker_prepare(FastSearch& worker, const FastSearch& lead) noexcept;

// Puts the heaviest strips under the combination last measured first, so
// that later combinations that cannot win are given up sooner.
void fast_search_order_strips(FastSearch& search) noexcept;

// The one measure step of every search over one picture: the combination's
// total under bound (or ABANDONED) and whether brd and aux tied; where it
// may win (below the bound), its heaviest strips go first for the next.
ComboOutcome fast_search_measure(FastSearch& search, const GlobalColours& combination, double bound) noexcept;


// Every cell's winning colour byte and bitmap for one combination, drawn
// into screen (the preview is drawn from it once at the end, draw_preview);
// the total.
double fast_assign_cell_colours(FastSearch& search, ScreenImage& screen, const GlobalColours& colours) noexcept;

// The screen total of one combination, or ABANDONED when it cannot end
// strictly below bound; draws nothing. Sets memory.brd_aux_ties.
double fast_combo_total(FastSearch& search, const GlobalColours& colours, double bound) noexcept;

// Draws one cell's bitmap bytes.
void fast_search_draw_cell(ScreenImage& screen, const CellDrawing& cell, int c, int r) noexcept;
