/*
 * Expands each palette colour's weighted squared distance into per-lane terms, and resets winner
 * marks in memos.
 */
#include "colour/colour_weights.h"
#include "colour/palette.h"
#include "kernels/fast_kernels.h"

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
        // With w = 3 and p = 5, w*(x-p)^2 is 3x^2 - 30x + 75: coef holds the -30, k sums the 75s.
        t.coef[ch][lane] = -2.0 * weights[ch] * p;
      }
      t.k[lane] = k;
      t.k2[lane] = 2.0 * k;
    }
  }
  return terms;
}

void cell_memos_clear(CellMemos& memos) noexcept {
  // Only last_winner is written; anything else in a memo stays.
  for (auto& column : memos.cell)
    for (CellMemo& m : column) m.last_winner = 0;
}
