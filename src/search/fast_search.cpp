#include "search/fast_search.h"

#include <new>


std::unique_ptr<FastSearch> fast_search_new(const KernelSet& kernels) noexcept {
  std::unique_ptr<FastSearch> search(new (std::nothrow) FastSearch{});
  if (!search) return nullptr;
  search->own_strips = strip_picture_new();
  search->strips = search->own_strips.get();
  search->memos.reset(new (std::nothrow) CellMemos);
  search->drawing.reset(new (std::nothrow) ScreenDrawing);
  if (!search->strips || !search->memos || !search->drawing) return nullptr;
  search->kernels = &kernels;
  cell_memos_clear(*search->memos);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) search->strip_order[c] = c;
  return search;
}

std::unique_ptr<FastSearch> fast_search_new_compact(const KernelSet& kernels) noexcept {
  std::unique_ptr<FastSearch> search(new (std::nothrow) FastSearch{});
  if (!search) return nullptr;
  search->own_compact = compact_strips_new();
  search->compact = search->own_compact.get();
  search->memos.reset(new (std::nothrow) CellMemos);
  if (!search->compact || !search->memos) return nullptr;
  search->kernels = &kernels;
  cell_memos_clear(*search->memos);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) search->strip_order[c] = c;
  return search;
}

void fast_search_prepare(FastSearch& search, const LinearImage& picture) noexcept {
  if (search.own_strips) strip_picture_fill(*search.own_strips, picture);
  if (search.own_compact) compact_strips_fill(*search.own_compact, picture);
  search.palette = palette_terms_from_linear();
  for (int c = 0; c < SCREEN_COLUMNS; ++c) search.strip_order[c] = c;
  cell_memos_clear(*search.memos);
}

std::unique_ptr<FastSearch> fast_search_worker_new(const FastSearch& lead) noexcept {
  std::unique_ptr<FastSearch> worker(new (std::nothrow) FastSearch{});
  if (!worker) return nullptr;
  worker->strips = lead.strips;
  worker->compact = lead.compact;
  worker->memos.reset(new (std::nothrow) CellMemos);
  if (!worker->memos) return nullptr;
  worker->kernels = lead.kernels;
  cell_memos_clear(*worker->memos);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) worker->strip_order[c] = c;
  return worker;
}

void fast_search_worker_prepare(FastSearch& worker, const FastSearch& lead) noexcept {
  worker.palette = lead.palette;
  for (int c = 0; c < SCREEN_COLUMNS; ++c) worker.strip_order[c] = c;
  cell_memos_clear(*worker.memos);
}

void fast_search_draw_cell(ScreenImage& screen, const CellDrawing& cell, int c, int r) noexcept {
  for (int row = 0; row < CELL_SIZE; ++row) screen.bytes[bitmap_offset(c, CELL_SIZE * r + row)] = cell.bitmap[row];
}

double fast_combo_total(FastSearch& search, const GlobalColours& colours, double bound) noexcept {
  const auto [bck, brd, aux] = colours;
  if (search.strips == nullptr)
    return search.kernels->compact_combo_total(*search.compact, *search.memos, search.palette, bck, brd, aux, bound,
                                               search.strip_order, search.cell_errors, search.brd_aux_ties);
  return search.kernels->combo_total(*search.strips, *search.memos, search.palette, bck, brd, aux, bound,
                                     search.strip_order, search.cell_errors, search.brd_aux_ties);
}

void fast_search_order_strips(FastSearch& search) noexcept {
  double strip_error[SCREEN_COLUMNS];
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    strip_error[c] = 0.0;
    for (int r = 0; r < SCREEN_ROWS; ++r) strip_error[c] += search.cell_errors[c][r];
  }
  for (int i = 1; i < SCREEN_COLUMNS; ++i) {
    const int c = search.strip_order[i];
    int j = i;
    for (; j > 0 && strip_error[search.strip_order[j - 1]] < strip_error[c]; --j)
      search.strip_order[j] = search.strip_order[j - 1];
    search.strip_order[j] = c;
  }
}

ComboOutcome fast_search_measure(FastSearch& search, const GlobalColours& combination, double bound) noexcept {
  const double total = fast_combo_total(search, combination, bound);
  const bool ties = search.brd_aux_ties;
  if (bound > total) fast_search_order_strips(search);
  return ComboOutcome{total, ties};
}

double fast_assign_cell_colours(FastSearch& search, ScreenImage& screen, const GlobalColours& colours) noexcept {
  const auto [bck, brd, aux] = colours;
  ScreenDrawing& drawing = *search.drawing;
  const double total =
      search.kernels->assign_cells(*search.strips, *search.memos, search.palette, bck, brd, aux, drawing);
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      fast_search_draw_cell(screen, drawing.cell[c][r], c, r);
      screen.bytes[colour_offset(c, r)] = drawing.colour_byte[c][r];
    }
  return total;
}


