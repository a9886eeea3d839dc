#include "search/fast_search.h"

#include <new>

#include "colour/colour_weights.h"
#include "colour/palette.h"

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

const KernelSet& best_kernels() noexcept {
  const KernelSet* avx2 = avx2_kernels();
  return avx2 != nullptr ? *avx2 : scalar_kernels();
}

std::unique_ptr<FastSearch> fast_search_new(const KernelSet& kernels) noexcept {
  std::unique_ptr<FastSearch> search(new (std::nothrow) FastSearch{});
  if (!search) return nullptr;
  search->strips = strip_picture_new();
  search->memos.reset(new (std::nothrow) CellMemos);
  search->drawing.reset(new (std::nothrow) ScreenDrawing);
  if (!search->strips || !search->memos || !search->drawing) return nullptr;
  search->kernels = &kernels;
  cell_memos_clear(*search->memos);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) search->strip_order[c] = c;
  return search;
}

void fast_search_prepare(FastSearch& search, const LinearImage& picture) noexcept {
  strip_picture_fill(*search.strips, picture);
  search.palette = palette_terms_from_linear();
  for (int c = 0; c < SCREEN_COLUMNS; ++c) search.strip_order[c] = c;
  cell_memos_clear(*search.memos);
}

namespace {

void draw_cell(ScreenImage& screen, Image& preview, const CellDrawing& cell, int c, int r) noexcept {
  for (int row = 0; row < CELL_SIZE; ++row) {
    const int y = CELL_SIZE * r + row;
    screen.bytes[bitmap_offset(c, y)] = cell.bitmap[row];
    for (int k = 0; k < CELL_SIZE; ++k) set_preview_pixel(preview, CELL_SIZE * c + k, y, cell.colour[row][k]);
  }
}

// Combinations whose candidate lists agree once repeated colours are dropped
// give equal totals: a colour that repeats an earlier candidate never wins, as
// the earlier one takes every tie. brd and aux enter only through the colours
// they add after bck, in order, so that tail names the class.
int equivalence_class(int bck, int brd, int aux) noexcept {
  int tail[2];
  int n = 0;
  if (brd != bck) tail[n++] = brd;
  if (aux != bck && aux != brd) tail[n++] = aux;
  if (n == 0) return 0;
  if (n == 1) return 1 + tail[0];
  return 1 + COLOUR_COUNT + COLOUR_COUNT * tail[0] + tail[1];
}
constexpr int EQUIVALENCE_CLASSES = 1 + COLOUR_COUNT + COLOUR_COUNT * COLOUR_COUNT;

// brd and aux trade places in a later combination, (bck, aux, brd), when both
// are border colours, aux the higher, and neither repeats bck. The two lists
// of candidates differ only in the order of their last two, which decides
// nothing unless brd and aux score alike on a double-wide pixel: while they
// never do, every choice, error and carry of the one is that of the other,
// whatever order the work takes. So if the first one's work met no such tie,
// the later one has the same total, or also reaches the bound that the first
// one reached; bounds only fall, so it cannot print or win, and is skipped.
bool swaps_with_later(int bck, int brd, int aux) noexcept {
  return aux < BORDER_COLOUR_COUNT && brd < aux && brd != bck && aux != bck;
}

}  // namespace

double fast_combo_total(FastSearch& search, int bck, int brd, int aux, double bound) noexcept {
  return search.kernels->combo_total(*search.strips, *search.memos, search.palette, bck, brd, aux, bound,
                                     search.strip_order, search.cell_errors, search.brd_aux_ties);
}

namespace {

// Heaviest strips first, by their error under the combination just measured.
void order_strips_by_error(FastSearch& search) noexcept {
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

}  // namespace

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
                                         const ProgressSink& progress) noexcept {
  double best = SCREEN_ERROR_BOUND;
  GlobalColours winner{0, 0, 0};
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    bool seen[EQUIVALENCE_CLASSES] = {};
    bool settled_swap[BORDER_COLOUR_COUNT][BORDER_COLOUR_COUNT] = {};
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        // An equal total to an earlier combination can never be a strictly
        // lower one, so the later of two equivalent combinations is skipped.
        const int cls = equivalence_class(bck, brd, aux);
        if (seen[cls]) continue;
        seen[cls] = true;
        if (aux < BORDER_COLOUR_COUNT && settled_swap[aux][brd]) continue;
        const double e = fast_combo_total(search, bck, brd, aux, best);
        if (swaps_with_later(bck, brd, aux) && !search.brd_aux_ties) settled_swap[brd][aux] = true;
        if (best > e) {
          winner = {bck, brd, aux};
          best = e;
          print_search_progress(progress, bck, brd, aux, e);
          order_strips_by_error(search);
        }
      }
  }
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
