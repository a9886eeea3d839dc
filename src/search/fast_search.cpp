/*
 * Sets up searches and measures or draws one colour combination at a time through the chosen
 * kernels. A lead owns the picture and a worker borrows it, while memos, palette and strip order
 * belong to each search alone. The lead has to be prepared with a picture before its workers are,
 * and both before anything is measured. Each promising total reorders the strips, which steers how
 * the next combination is worked.
 */
#include "search/fast_search.h"

#include <new>


namespace {

// Forgets what an earlier picture taught: the memos are emptied and the strips go back to
// left-to-right order.
void memory_clear(ThreadMemory& memory) noexcept {
  cell_memos_clear(*memory.memos);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) memory.strip_order[c] = c;
}

// A search with a picture of its own, in the form full says; null when
// memory runs out.
std::unique_ptr<FastSearch> lead_new(const KernelSet& kernels, bool full) noexcept {
  // The empty braces start the plain pointers as null, and the early returns below free whatever
  // was already obtained.
  std::unique_ptr<FastSearch> search(new (std::nothrow) FastSearch{});
  if (!search) return nullptr;
  search->own_picture.reset(new (std::nothrow) SearchPicture{});
  if (!search->own_picture) return nullptr;
  if (full) {
    search->own_picture->full = strip_picture_new();
    search->drawing.reset(new (std::nothrow) ScreenDrawing);
    if (!search->own_picture->full || !search->drawing) return nullptr;
  } else {
    search->own_picture->compact = compact_strips_new();
    if (!search->own_picture->compact) return nullptr;
  }
  // Measuring goes through this pointer in leads and workers alike, so the kernels' callers need
  // not know who owns the picture.
  search->picture = search->own_picture.get();
  search->memory.memos.reset(new (std::nothrow) CellMemos);
  if (!search->memory.memos) return nullptr;
  search->kernels = &kernels;
  memory_clear(search->memory);
  return search;
}

}  // namespace

std::unique_ptr<FastSearch> fast_search_new(const KernelSet& kernels) noexcept { return lead_new(kernels, true); }

std::unique_ptr<FastSearch> fast_search_new_compact(const KernelSet& kernels) noexcept {
  return lead_new(kernels, false);
}

void fast_search_prepare(FastSearch& search, const LinearImage& picture) noexcept {
  // The tests pick the form this search was built with; a worker has no picture of its own, so
  // neither fill runs for it.
  if (search.own_picture && search.own_picture->full) strip_picture_fill(*search.own_picture->full, picture);
  if (search.own_picture && search.own_picture->compact) compact_strips_fill(*search.own_picture->compact, picture);
  search.memory.palette = palette_terms_from_linear();
  memory_clear(search.memory);
}

std::unique_ptr<FastSearch> fast_search_worker_new(const FastSearch& lead) noexcept {
  std::unique_ptr<FastSearch> worker(new (std::nothrow) FastSearch{});
  if (!worker) return nullptr;
  // Borrowed, not owned: the lead must stay alive as long as the worker is used.
  worker->picture = lead.picture;
  worker->memory.memos.reset(new (std::nothrow) CellMemos);
  if (!worker->memory.memos) return nullptr;
  worker->kernels = lead.kernels;
  memory_clear(worker->memory);
  return worker;
}

void fast_search_worker_prepare(FastSearch& worker, const FastSearch& lead) noexcept {
  // Copies the palette that fast_search_prepare gave the lead, so the lead must be prepared first.
  worker.memory.palette = lead.memory.palette;
  memory_clear(worker.memory);
}

void fast_search_draw_cell(ScreenImage& screen, const CellDrawing& cell, int c, int r) noexcept {
  for (int row = 0; row < CELL_SIZE; ++row) screen.bytes[bitmap_offset(c, CELL_SIZE * r + row)] = cell.bitmap[row];
}

double fast_combo_total(FastSearch& search, const GlobalColours& colours, double bound) noexcept {
  ThreadMemory& m = search.memory;
  // The absence of full strips selects the compact kernel; both calls take the same bound, order
  // and tie flag.
  if (search.picture->full == nullptr)
    return search.kernels->compact_combo_total(*search.picture->compact, *m.memos, m.palette, colours, bound,
                                               m.strip_order, m.cell_errors, m.brd_aux_ties);
  return search.kernels->combo_total(*search.picture->full, *m.memos, m.palette, colours, bound, m.strip_order,
                                     m.cell_errors, m.brd_aux_ties);
}

void fast_search_order_strips(FastSearch& search) noexcept {
  double strip_error[SCREEN_COLUMNS];
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    strip_error[c] = 0.0;
    for (int r = 0; r < SCREEN_ROWS; ++r) strip_error[c] += search.memory.cell_errors[c][r];
  }
  // Insertion sort, heaviest first, starting from the present order. The strict comparison leaves
  // equal strips in their places. Errors 5, 9, 7 for strips 0, 1, 2 turn the order 0, 1, 2 into 1,
  // 2, 0.
  for (int i = 1; i < SCREEN_COLUMNS; ++i) {
    const int c = search.memory.strip_order[i];
    int j = i;
    for (; j > 0 && strip_error[search.memory.strip_order[j - 1]] < strip_error[c]; --j)
      search.memory.strip_order[j] = search.memory.strip_order[j - 1];
    search.memory.strip_order[j] = c;
  }
}

ComboOutcome fast_search_measure(FastSearch& search, const GlobalColours& combination, double bound) noexcept {
  const double total = fast_combo_total(search, combination, bound);
  const bool ties = search.memory.brd_aux_ties;
  // Only a total below bound changes the order; after any other result the strips keep the order
  // of the last combination that did get below.
  if (bound > total) fast_search_order_strips(search);
  return ComboOutcome{total, ties};
}

// Needs a search from fast_search_new, since the drawing and the full strips are dereferenced
// untested, and workers and compact searches have no drawing.
double fast_assign_cell_colours(FastSearch& search, ScreenImage& screen, const GlobalColours& colours) noexcept {
  ScreenDrawing& drawing = *search.drawing;
  const double total =
      search.kernels->assign_cells(*search.picture->full, *search.memory.memos, search.memory.palette, colours, drawing);
  // Each cell gives 8 bitmap bytes and 1 colour byte, so the 28 x 36 cells fill all 9,072 bytes
  // and nothing of the screen's former content remains.
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      fast_search_draw_cell(screen, drawing.cell[c][r], c, r);
      screen.bytes[colour_offset(c, r)] = drawing.colour_byte[c][r];
    }
  return total;
}


