#include "search/fast_search.h"

#include <new>

#include "colour/colour_weights.h"
#include "colour/palette.h"
#include "reference/search_in_order.h"

PaletteTerms palette_terms_from_linear() noexcept {
  PaletteTerms terms{};
  const double weights[CHANNELS] = {WEIGHT_RED, WEIGHT_GREEN, WEIGHT_BLUE};
  for (int n = 0; n < COLOUR_COUNT; ++n) {
    CandidateTerms& t = terms.colour[n];
    double k = 0.0;
    for (int ch = 0; ch < CHANNELS; ++ch) k += weights[ch] * palette_linear[n][ch] * palette_linear[n][ch];
    for (int lane = 0; lane < LANES; ++lane) {
      for (int ch = 0; ch < CHANNELS; ++ch) {
        const double p = palette_linear[n][ch];
        t.p[ch][lane] = p;
        t.coef[ch][lane] = -2.0 * weights[ch] * p;
      }
      t.k[lane] = k;
      t.k2[lane] = 2.0 * k;
    }
  }
  return terms;
}

void cell_memos_clear(CellMemos& memos) noexcept {
  for (auto& column : memos.cell)
    for (CellMemo& m : column) m.last_winner = 0;
}

#if defined(TESSERA_HAVE_AVX2_KERNELS)
const KernelSet& avx2_kernel_set() noexcept;
#endif

const KernelSet* avx2_kernels() noexcept {
#if defined(TESSERA_HAVE_AVX2_KERNELS)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &avx2_kernel_set();
#endif
  return nullptr;
}

#if defined(TESSERA_HAVE_SIMD128_KERNELS)
const KernelSet& simd128_kernel_set() noexcept;
#endif

const KernelSet* simd128_kernels() noexcept {
#if defined(TESSERA_HAVE_SIMD128_KERNELS)
  return &simd128_kernel_set();
#else
  return nullptr;
#endif
}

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

namespace {

void draw_cell(ScreenImage& screen, Image& preview, const CellDrawing& cell, int c, int r) noexcept {
  for (int row = 0; row < CELL_SIZE; ++row) {
    const int y = CELL_SIZE * r + row;
    screen.bytes[bitmap_offset(c, y)] = cell.bitmap[row];
    for (int k = 0; k < CELL_SIZE; ++k) set_preview_pixel(preview, CELL_SIZE * c + k, y, cell.colour[row][k]);
  }
}

}  // namespace

double fast_combo_total(FastSearch& search, int bck, int brd, int aux, double bound) noexcept {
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

double fast_assign_cell_colours(FastSearch& search, ScreenImage& screen, Image& preview, int bck, int brd,
                                int aux) noexcept {
  ScreenDrawing& drawing = *search.drawing;
  const double total =
      search.kernels->assign_cells(*search.strips, *search.memos, search.palette, bck, brd, aux, drawing);
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      draw_cell(screen, preview, drawing.cell[c][r], c, r);
      screen.bytes[colour_offset(c, r)] = drawing.colour_byte[c][r];
    }
  return total;
}

GlobalColours fast_search_global_colours(FastSearch& search, ScreenImage& screen, Image& preview,
                                         const ProgressSink& progress, const ColourChoice& allowed) noexcept {
  const GlobalColours winner = search_in_order(
      [&](int bck, int brd, int aux, double bound) {
        const double total = fast_combo_total(search, bck, brd, aux, bound);
        return ComboOutcome{total, search.brd_aux_ties};
      },
      [&](int, int, int) { fast_search_order_strips(search); }, progress, allowed);
  fast_assign_cell_colours(search, screen, preview, winner.bck, winner.brd, winner.aux);
  return winner;
}

double fast_try_cell(FastSearch& search, ScreenImage& screen, Image& preview, ColumnCarry& carry, std::int32_t x,
                     std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd, int aux) noexcept {
  CarryState in{};
  for (int k = 0; k < CELL_SIZE; ++k)
    for (int ch = 0; ch < CHANNELS; ++ch) in.v[row_index(ch, k)] = carry[k][ch];
  CarryState out{};
  CellDrawing cell{};
  const int c = x / CELL_SIZE;
  const double error = search.kernels->cell_trial(&search.strips->rows[c][y], in, out, search.palette, bck,
                                                   colour_byte, brd, aux, ABANDONED, &cell);
  draw_cell(screen, preview, cell, c, y / CELL_SIZE);
  if (trial == 0)
    for (int k = 0; k < CELL_SIZE; ++k)
      for (int ch = 0; ch < CHANNELS; ++ch) carry[k][ch] = static_cast<std::int32_t>(out.v[row_index(ch, k)]);
  return error;
}
