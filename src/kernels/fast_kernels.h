#pragma once
// The fast search's inner loops, compiled once per instruction set and chosen
// at run time. The kernels see only plain records: the strip picture, carries,
// the palette as precomputed terms, and buffers they fill.

#include <cstdint>
#include <limits>

#include "core/global_colours.h"
#include "geometry/screen_geometry.h"
#include "kernels/compact_strips.h"
#include "kernels/strip_picture.h"

// A trial whose error reaches its threshold is given up and reports this.
constexpr double ABANDONED = std::numeric_limits<double>::infinity();

// A palette colour in the terms of the expanded distance
//   d(v, P) = sum w v^2 + (sum w P^2 - 2 sum w v P):
// every term is an integer below 2^53, so the expansion is exact. Each value
// stands in all four lanes, ready to be loaded as a vector.
struct alignas(32) CandidateTerms {
  double p[CHANNELS][LANES];     // the linear colour
  double coef[CHANNELS][LANES];  // -2 w P per channel
  double k[LANES];               // sum w P^2
  double k2[LANES];              // twice that, for a double-wide pixel
};

struct PaletteTerms {
  CandidateTerms colour[COLOUR_COUNT];
};

PaletteTerms palette_terms_from_linear() noexcept;

// What a trial drew: the bitmap byte and the colour number of every pixel.
struct CellDrawing {
  std::uint8_t bitmap[CELL_SIZE];
  std::uint8_t colour[CELL_SIZE][CELL_SIZE];  // [row][pixel]
};

// What the search remembers of each cell between combinations: its last
// winner, which is tried first next time.
struct CellMemo {
  int last_winner;
};
struct CellMemos {
  CellMemo cell[SCREEN_COLUMNS][SCREEN_ROWS];
};
void cell_memos_clear(CellMemos& memos) noexcept;

// The finished drawing of one combination, for the screen and the preview.
struct ScreenDrawing {
  std::uint8_t colour_byte[SCREEN_COLUMNS][SCREEN_ROWS];
  CellDrawing cell[SCREEN_COLUMNS][SCREEN_ROWS];
};

struct KernelSet {
  const char* name;
  // One cell under one colour byte: returns the cell error, or ABANDONED once
  // a partial error reaches threshold. carry_out is written only for a
  // finished trial; drawing (if not null) may hold the rows drawn before a
  // trial was given up, so only finished trials are drawn for keeps.
  double (*cell_trial)(const CellRowValues* rows, const CarryState& carry_in, CarryState& carry_out,
                       const PaletteTerms& palette, int bck, int colour_byte, int brd, int aux, double threshold,
                       CellDrawing* drawing) noexcept;
  // The screen total of one combination, summed in the order of the cells,
  // or ABANDONED when it cannot end strictly below bound. Strips are worked
  // in strip_order, which changes nothing but how soon a combination is
  // given up; cell_errors receives the errors of the strips worked.
  // brd_aux_ties tells whether brd and aux scored alike on any double-wide
  // pixel that the work looked at.
  double (*combo_total)(const StripPicture& strips, CellMemos& memo, const PaletteTerms& palette,
                        const GlobalColours& colours, double bound, const int (&strip_order)[SCREEN_COLUMNS],
                        double (&cell_errors)[SCREEN_COLUMNS][SCREEN_ROWS], bool& brd_aux_ties) noexcept;
  // combo_total on the compact strips of the same picture: the same result.
  double (*compact_combo_total)(const CompactStrips& strips, CellMemos& memo, const PaletteTerms& palette,
                                const GlobalColours& colours, double bound, const int (&strip_order)[SCREEN_COLUMNS],
                                double (&cell_errors)[SCREEN_COLUMNS][SCREEN_ROWS], bool& brd_aux_ties) noexcept;
  // Every cell's winning colour byte and drawing for one combination; returns
  // the total.
  double (*assign_cells)(const StripPicture& strips, CellMemos& memo, const PaletteTerms& palette,
                         const GlobalColours& colours, ScreenDrawing& drawing) noexcept;
};

const KernelSet& scalar_kernels() noexcept;
// Null when this build or this processor has no AVX2 with FMA.
const KernelSet* avx2_kernels() noexcept;
// Null but in a WebAssembly build with SIMD128, where every engine has it.
const KernelSet* simd128_kernels() noexcept;
// Null but in the WebAssembly module built with relaxed SIMD, which only the
// engines that have it load.
const KernelSet* relaxed_simd128_kernels() noexcept;
// The best set this processor runs. Chosen where the program is linked
// (best_kernels.cpp), since a WebAssembly module cannot hold code its engine
// lacks even unused: the page's two modules differ only in this choice.
const KernelSet& best_kernels() noexcept;
