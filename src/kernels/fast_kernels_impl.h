// The fast search kernels, written once over a four-lane Ops type and compiled
// in one translation unit per instruction set. Everything here has internal
// linkage, so code built for one instruction set never stands in for another.
//
// Why the result equals the literal cell trial bit for bit:
// - all values are integers below 2^53 held in doubles, so each operation is
//   exact, whatever its order or fusing;
// - a distance is compared in its expanded form, sum w v^2 + (k - 2 v.P); the
//   first term is common to all candidates, so candidates are ranked by
//   k - 2 v.P, with the same strict "<" in the same candidate order;
// - a pair of pixels is ranked by k' - 2 (v1 + v2).P with k' = 2k, which is the
//   sum of the two pixel distances less their common terms;
// - a trial is given up only once its partial error, a sum of non-negative
//   terms, already reaches the bound it would have to stay strictly below.

#include "colour/colour_weights.h"
#include "kernels/fast_kernels.h"
#include "screen/screen_image.h"

namespace {

using V = Ops::V;
using M = Ops::M;

constexpr double WEIGHT_R = WEIGHT_RED;
constexpr double WEIGHT_G = WEIGHT_GREEN;
constexpr double WEIGHT_B = WEIGHT_BLUE;
constexpr double TOP = 65535.0;  // the top of the linear scale

// Spreads the four lane bits of one parity to the bit positions of its pixels
// (pixel k at bit 7 - k; lane q of parity p is pixel 2q + p).
constexpr std::uint8_t spread_lane_bits(int bits, int parity) {
  std::uint8_t out = 0;
  for (int q = 0; q < LANES; ++q)
    if (bits & (1 << q)) out = static_cast<std::uint8_t>(out | (1 << (7 - (2 * q + parity))));
  return out;
}

struct LoadedCarry {
  V w[CHANNELS][PARITIES];
};

inline LoadedCarry load_carry(const CarryState& c) noexcept {
  LoadedCarry l;
  for (int ch = 0; ch < CHANNELS; ++ch)
    for (int p = 0; p < PARITIES; ++p) l.w[ch][p] = Ops::load(c.v + (ch * PARITIES + p) * LANES);
  return l;
}

inline void store_carry(const LoadedCarry& l, CarryState& c) noexcept {
  for (int ch = 0; ch < CHANNELS; ++ch)
    for (int p = 0; p < PARITIES; ++p) Ops::store(c.v + (ch * PARITIES + p) * LANES, l.w[ch][p]);
}

// Target values: picture plus carry, clamped to the linear range.
inline void targets(const CellRowValues& row, const LoadedCarry& carry, int parity, V (&v)[CHANNELS]) noexcept {
  const V zero = Ops::zero();
  const V top = Ops::set1(TOP);
  for (int ch = 0; ch < CHANNELS; ++ch) {
    const V t = Ops::add(Ops::load(row.v + (ch * PARITIES + parity) * LANES), carry.w[ch][parity]);
    v[ch] = Ops::min(Ops::max(t, zero), top);
  }
}

// sum w v^2 over the channels of a target: the term of its distance that
// all candidates share.
inline V common_term(const V (&v)[CHANNELS]) noexcept {
  return Ops::fmadd(Ops::mul(v[1], Ops::set1(WEIGHT_G)), v[1],
                    Ops::fmadd(Ops::mul(v[0], Ops::set1(WEIGHT_R)), v[0],
                               Ops::mul(Ops::mul(v[2], Ops::set1(WEIGHT_B)), v[2])));
}

// k - 2 sum w v P for v (hires) or for v1 + v2 with k doubled (pairs).
// Two short chains added, rather than one of three: the row's choices wait on
// this sum.
inline V ranked_term(const V (&v)[CHANNELS], const V (&coef)[CHANNELS], V k) noexcept {
  return Ops::add(Ops::fmadd(v[0], coef[0], k), Ops::fmadd(v[2], coef[2], Ops::mul(v[1], coef[1])));
}
inline V ranked_term(const V (&v)[CHANNELS], const CandidateTerms& c, const double (&k)[LANES]) noexcept {
  return Ops::add(Ops::fmadd(v[0], Ops::load(c.coef[0]), Ops::load(k)),
                  Ops::fmadd(v[2], Ops::load(c.coef[2]), Ops::mul(v[1], Ops::load(c.coef[1]))));
}
inline V colour_lane(const CandidateTerms& c, int ch) noexcept { return Ops::load(c.p[ch]); }

// A trial's error so far, kept as the plain sums of the squared carries of
// each channel and weighted only when it is read: the carry a pixel leaves is
// its target less its colour, so the weighted sum is the sum of the pixels'
// distances. Each sum stays below 64 x 65535^2, far inside 2^53.
struct ErrorSums {
  V ch[CHANNELS];
};
inline ErrorSums no_error() noexcept { return {{Ops::zero(), Ops::zero(), Ops::zero()}}; }
inline void add_squares(ErrorSums& sums, const V (&e)[CHANNELS][PARITIES], int parity) noexcept {
  for (int ch = 0; ch < CHANNELS; ++ch) sums.ch[ch] = Ops::fmadd(e[ch][parity], e[ch][parity], sums.ch[ch]);
}
inline double weighted_total(const ErrorSums& sums) noexcept {
  return Ops::sum(Ops::fmadd(sums.ch[1], Ops::set1(WEIGHT_G),
                             Ops::fmadd(sums.ch[0], Ops::set1(WEIGHT_R), Ops::mul(sums.ch[2], Ops::set1(WEIGHT_B)))));
}

// Bounds are tested after every second row: a test costs a horizontal sum
// and a branch, and giving up a row later changes no result.
inline bool bound_reached(int r, double error_above, const ErrorSums& error, double threshold) noexcept {
  return (r & 1) && error_above + weighted_total(error) >= threshold;
}

// A hires trial from row `first` on, with the carry and the error that the
// rows above it left.
template <bool Draw>
double hires_trial(const CellRowValues* rows, int first, const CarryState& carry_in, double error_above,
                   CarryState& carry_out, const CandidateTerms& a, const CandidateTerms& b, int colour_a, int colour_b,
                   double threshold, CellDrawing* drawing) noexcept {
  LoadedCarry w = load_carry(carry_in);
  ErrorSums error = no_error();
  // b is nearer than a exactly when the difference of their ranked terms,
  // itself linear in v, is negative.
  V diff_coef[CHANNELS];
  for (int ch = 0; ch < CHANNELS; ++ch) diff_coef[ch] = Ops::sub(Ops::load(b.coef[ch]), Ops::load(a.coef[ch]));
  const V diff_k = Ops::sub(Ops::load(b.k), Ops::load(a.k));
  for (int r = first; r < CELL_SIZE; ++r) {
    std::uint8_t bitmap = 0;
    for (int parity = 0; parity < PARITIES; ++parity) {
      V v[CHANNELS];
      targets(rows[r], w, parity, v);
      const M take_b = Ops::less(ranked_term(v, diff_coef, diff_k), Ops::zero());  // of equal distances bck wins
      for (int ch = 0; ch < CHANNELS; ++ch)
        w.w[ch][parity] = Ops::sub(v[ch], Ops::blend(colour_lane(a, ch), colour_lane(b, ch), take_b));
      add_squares(error, w.w, parity);
      if constexpr (Draw) {
        const int bits = Ops::mask_bits(take_b);
        bitmap = static_cast<std::uint8_t>(bitmap | spread_lane_bits(bits, parity));
        for (int q = 0; q < LANES; ++q)
          drawing->colour[r][2 * q + parity] = static_cast<std::uint8_t>((bits >> q) & 1 ? colour_b : colour_a);
      }
    }
    if constexpr (Draw) drawing->bitmap[r] = bitmap;
    if (bound_reached(r, error_above, error, threshold)) return ABANDONED;
  }
  store_carry(w, carry_out);
  return error_above + weighted_total(error);
}

// One multicolour row: targets, the choice of every double-wide pixel, the
// error and the carry it leaves. ties collects the pixels where candidates 2
// and 3 (brd and aux) score alike.
template <bool Draw>
inline void multicolour_row(const CellRowValues& row, LoadedCarry& w, ErrorSums& error,
                            const CandidateTerms* const (&cand)[4], const int (&colours)[4], int r, M& ties,
                            CellDrawing* drawing) noexcept {
  V v1[CHANNELS];
  V v2[CHANNELS];
  targets(row, w, 0, v1);
  targets(row, w, 1, v2);
  V s[CHANNELS];
  for (int ch = 0; ch < CHANNELS; ++ch) s[ch] = Ops::add(v1[ch], v2[ch]);
  // A knockout of the four scores: each match keeps the earlier candidate
  // unless the later one is strictly better, so the lowest index of the
  // lowest score wins, as in a scan in index order, in fewer steps.
  const V s0 = ranked_term(s, *cand[0], cand[0]->k2);
  const V s1 = ranked_term(s, *cand[1], cand[1]->k2);
  const V s2 = ranked_term(s, *cand[2], cand[2]->k2);
  const V s3 = ranked_term(s, *cand[3], cand[3]->k2);
  ties = Ops::either(ties, Ops::equal(s2, s3));
  const M take1 = Ops::less(s1, s0);
  const M take3 = Ops::less(s3, s2);
  const V best01 = Ops::blend(s0, s1, take1);
  const V best23 = Ops::blend(s2, s3, take3);
  const M take23 = Ops::less(best23, best01);
  for (int ch = 0; ch < CHANNELS; ++ch) {
    const V p01 = Ops::blend(colour_lane(*cand[0], ch), colour_lane(*cand[1], ch), take1);
    const V p23 = Ops::blend(colour_lane(*cand[2], ch), colour_lane(*cand[3], ch), take3);
    const V chosen = Ops::blend(p01, p23, take23);
    w.w[ch][0] = Ops::sub(v1[ch], chosen);
    w.w[ch][1] = Ops::sub(v2[ch], chosen);
  }
  add_squares(error, w.w, 0);
  add_squares(error, w.w, 1);
  if constexpr (Draw) {
    const V i01 = Ops::blend(Ops::zero(), Ops::set1(1.0), take1);
    const V i23 = Ops::blend(Ops::set1(2.0), Ops::set1(3.0), take3);
    const V index = Ops::blend(i01, i23, take23);
    std::uint8_t bitmap = 0;
    for (int q = 0; q < LANES; ++q) {
      const int i = static_cast<int>(Ops::lane(index, q));
      bitmap = static_cast<std::uint8_t>((bitmap << 2) | MULTICOLOUR_CODE[i]);
      drawing->colour[r][2 * q] = drawing->colour[r][2 * q + 1] = static_cast<std::uint8_t>(colours[i]);
    }
    drawing->bitmap[r] = bitmap;
  }
}

// ties_seen is set when brd and aux scored alike on a pixel of the rows
// drawn, given up or not.
template <bool Draw>
double multicolour_trial(const CellRowValues* rows, int first, const CarryState& carry_in, double error_above,
                         CarryState& carry_out, const CandidateTerms* const (&cand)[4], const int (&colours)[4],
                         double threshold, CellDrawing* drawing, bool& ties_seen) noexcept {
  LoadedCarry w = load_carry(carry_in);
  ErrorSums error = no_error();
  M ties = Ops::none_set();
  for (int r = first; r < CELL_SIZE; ++r) {
    // The pointers pass through an empty asm each row, so the compiler reloads
    // the candidates per row rather than hoisting all of them to the trial's
    // entry, where they spill and are paid for rows that are never reached.
    const CandidateTerms* row_cand[4] = {cand[0], cand[1], cand[2], cand[3]};
    for (const CandidateTerms*& c : row_cand) __asm__("" : "+r"(c));
    multicolour_row<Draw>(rows[r], w, error, row_cand, colours, r, ties, drawing);
    if (bound_reached(r, error_above, error, threshold)) {
      ties_seen = ties_seen || Ops::any(ties);
      return ABANDONED;
    }
  }
  ties_seen = ties_seen || Ops::any(ties);
  store_carry(w, carry_out);
  return error_above + weighted_total(error);
}

template <bool Draw>
double trial(const CellRowValues* rows, const CarryState& carry_in, CarryState& carry_out,
             const PaletteTerms& palette, int bck, int colour_byte, int brd, int aux, double threshold,
             CellDrawing* drawing) noexcept {
  const int character = colour_byte & CHARACTER_COLOUR_MASK;
  if ((colour_byte & MULTICOLOUR_BIT) == 0)
    return hires_trial<Draw>(rows, 0, carry_in, 0.0, carry_out, palette.colour[bck], palette.colour[character], bck,
                             character, threshold, drawing);
  const CandidateTerms* const cand[4] = {&palette.colour[bck], &palette.colour[character], &palette.colour[brd],
                                         &palette.colour[aux]};
  const int colours[4] = {bck, character, brd, aux};
  bool ties_seen = false;  // of no use to a single trial
  return multicolour_trial<Draw>(rows, 0, carry_in, 0.0, carry_out, cand, colours, threshold, drawing, ties_seen);
}

double cell_trial_kernel(const CellRowValues* rows, const CarryState& carry_in, CarryState& carry_out,
                         const PaletteTerms& palette, int bck, int colour_byte, int brd, int aux, double threshold,
                         CellDrawing* drawing) noexcept {
  if (drawing != nullptr)
    return trial<true>(rows, carry_in, carry_out, palette, bck, colour_byte, brd, aux, threshold, drawing);
  return trial<false>(rows, carry_in, carry_out, palette, bck, colour_byte, brd, aux, threshold, nullptr);
}

void copy_state(const CarryState& from, CarryState& to) noexcept {
  for (int i = 0; i < ROW_VALUES; ++i) to.v[i] = from.v[i];
}

// Most colour bytes of a cell draw exactly what a simpler drawing without
// their character colour draws: the character colour is the only candidate
// that differs between the eight hires bytes, and between the eight
// multicolour ones. So each group is drawn once without it (the base), and a
// byte's own trial starts only at the first row where its character colour
// would take a pixel of the base's targets; the rows above are the base's.

// The hires base: every pixel takes bck.
struct HiresBase {
  CarryState carry_before[CELL_SIZE];
  double error_before[CELL_SIZE];
  V target[CELL_SIZE][PARITIES][CHANNELS];
  V bck_term[CELL_SIZE][PARITIES];
  CarryState carry_out;
  double error;
};

void draw_hires_base(const CellRowValues* rows, const CarryState& carry, const CandidateTerms& bck,
                     HiresBase& base) noexcept {
  LoadedCarry w = load_carry(carry);
  V error = Ops::zero();
  for (int r = 0; r < CELL_SIZE; ++r) {
    store_carry(w, base.carry_before[r]);
    base.error_before[r] = Ops::sum(error);
    for (int parity = 0; parity < PARITIES; ++parity) {
      V(&v)[CHANNELS] = base.target[r][parity];
      targets(rows[r], w, parity, v);
      const V sa = ranked_term(v, bck, bck.k);
      base.bck_term[r][parity] = sa;
      error = Ops::add(error, Ops::add(common_term(v), sa));
      for (int ch = 0; ch < CHANNELS; ++ch) w.w[ch][parity] = Ops::sub(v[ch], colour_lane(bck, ch));
    }
  }
  store_carry(w, base.carry_out);
  base.error = Ops::sum(error);
}

// The first row in which colour c takes a pixel of the hires base, or
// CELL_SIZE when it takes none (strictly nearer than bck: bck wins ties).
int hires_divergence(const HiresBase& base, const CandidateTerms& c) noexcept {
  for (int r = 0; r < CELL_SIZE; ++r) {
    const M taken = Ops::either(Ops::less(ranked_term(base.target[r][0], c, c.k), base.bck_term[r][0]),
                                Ops::less(ranked_term(base.target[r][1], c, c.k), base.bck_term[r][1]));
    if (Ops::any(taken)) return r;
  }
  return CELL_SIZE;
}

// The multicolour base: each double-wide pixel takes the best of bck, brd and
// aux, with the ties of the full candidate order.
struct MulticolourBase {
  CarryState carry_before[CELL_SIZE];
  double error_before[CELL_SIZE];
  V pair_sum[CELL_SIZE][CHANNELS];
  V best[CELL_SIZE];
  M not_bck[CELL_SIZE];  // brd or aux holds the pixel: a character colour tying it would take it
  CarryState carry_out;
  double error;
  bool brd_aux_tie;  // brd and aux scored alike on some double-wide pixel
};

void draw_multicolour_base(const CellRowValues* rows, const CarryState& carry, const CandidateTerms& bck,
                           const CandidateTerms& brd, const CandidateTerms& aux, MulticolourBase& base,
                           bool& ties_seen) noexcept {
  LoadedCarry w = load_carry(carry);
  V error = Ops::zero();
  M ties = Ops::none_set();
  const CandidateTerms* const later[2] = {&brd, &aux};
  for (int r = 0; r < CELL_SIZE; ++r) {
    store_carry(w, base.carry_before[r]);
    base.error_before[r] = Ops::sum(error);
    V v1[CHANNELS];
    V v2[CHANNELS];
    targets(rows[r], w, 0, v1);
    targets(rows[r], w, 1, v2);
    V(&s)[CHANNELS] = base.pair_sum[r];
    for (int ch = 0; ch < CHANNELS; ++ch) s[ch] = Ops::add(v1[ch], v2[ch]);
    V best = ranked_term(s, bck, bck.k2);
    V chosen[CHANNELS];
    for (int ch = 0; ch < CHANNELS; ++ch) chosen[ch] = colour_lane(bck, ch);
    M not_bck = Ops::none_set();
    V later_score[2];
    for (int i = 0; i < 2; ++i) {
      const CandidateTerms* c = later[i];
      const V score = ranked_term(s, *c, c->k2);
      later_score[i] = score;
      const M better = Ops::less(score, best);
      best = Ops::blend(best, score, better);
      not_bck = Ops::either(not_bck, better);
      for (int ch = 0; ch < CHANNELS; ++ch) chosen[ch] = Ops::blend(chosen[ch], colour_lane(*c, ch), better);
    }
    ties = Ops::either(ties, Ops::equal(later_score[0], later_score[1]));
    base.best[r] = best;
    base.not_bck[r] = not_bck;
    error = Ops::add(error, Ops::add(Ops::add(common_term(v1), common_term(v2)), best));
    for (int ch = 0; ch < CHANNELS; ++ch) {
      w.w[ch][0] = Ops::sub(v1[ch], chosen[ch]);
      w.w[ch][1] = Ops::sub(v2[ch], chosen[ch]);
    }
  }
  store_carry(w, base.carry_out);
  base.error = Ops::sum(error);
  base.brd_aux_tie = Ops::any(ties);
  ties_seen = ties_seen || base.brd_aux_tie;
}

// The first row in which character colour c takes a double-wide pixel of the
// multicolour base, or CELL_SIZE. As candidate 1 it needs to be strictly
// better than bck but only as good as brd or aux.
int multicolour_divergence(const MulticolourBase& base, const CandidateTerms& c) noexcept {
  for (int r = 0; r < CELL_SIZE; ++r) {
    const V score = ranked_term(base.pair_sum[r], c, c.k2);
    const M taken = Ops::either(Ops::less(score, base.best[r]),
                                Ops::both(Ops::equal(score, base.best[r]), base.not_bck[r]));
    if (Ops::any(taken)) return r;
  }
  return CELL_SIZE;
}

// Colour bytes are tried best guess first, so that the others meet a tight
// bound early; the order must not change which byte wins a tie, so a byte
// below the best so far may still win by equalling it, one above must beat
// it. Errors are integers, so "above best" is "at least best + 1". The
// winner is then the lowest (error, colour byte) pair, in whatever order the
// trials settle.
inline double bound_for(int m, double best, int best_m) noexcept { return m < best_m ? best + 1 : best; }
inline bool beats(int m, double e, double best, int best_m) noexcept {
  return e < best || (e == best && m < best_m);
}

struct CellChoice {
  double error;  // ABANDONED when every colour byte reaches the cap
  int colour_byte;
};

// The search of one cell's colour bytes, as it settles them.
struct CellSearch {
  const CellRowValues* rows;
  const PaletteTerms& palette;
  int bck, brd, aux;
  HiresBase hires;  // left uninitialised: the bases are drawn before use
  MulticolourBase multi;
  CellChoice best;
  const CarryState* best_carry = nullptr;
  bool ties = false;  // brd and aux scored alike somewhere in the rows drawn
  CarryState out[2];
  int spare = 0;

  // Until a byte beats it, the best is the cap itself, ranked after every
  // colour byte: a byte must stay below the cap or equal it to settle.
  CellSearch(const CellRowValues* cell_rows, const PaletteTerms& terms, int b, int d, int a, double cap) noexcept
      : rows(cell_rows), palette(terms), bck(b), brd(d), aux(a), best{cap, COLOUR_BYTE_COUNT} {}

  void settle(int m, double e, const CarryState* carry) noexcept {
    if (e != ABANDONED && beats(m, e, best.error, best.colour_byte)) {
      best = {e, m};
      best_carry = carry;
    }
  }

  // A byte that draws its group's base settles with the base's error.
  void settle_base(int m) noexcept {
    if ((m & MULTICOLOUR_BIT) != 0) settle(m, multi.error, &multi.carry_out);
    else settle(m, hires.error, &hires.carry_out);
  }

  void try_byte(int m) noexcept {
    const int character = m & CHARACTER_COLOUR_MASK;
    const bool multicolour = (m & MULTICOLOUR_BIT) != 0;
    const int r = multicolour ? multicolour_divergence(multi, palette.colour[character])
                              : hires_divergence(hires, palette.colour[character]);
    if (r == CELL_SIZE) {
      settle_base(m);
      return;
    }
    const double bound = bound_for(m, best.error, best.colour_byte);
    const CarryState& start = multicolour ? multi.carry_before[r] : hires.carry_before[r];
    const double above = multicolour ? multi.error_before[r] : hires.error_before[r];
    if (above >= bound) return;
    double e;
    if (multicolour) {
      const CandidateTerms* const cand[4] = {&palette.colour[bck], &palette.colour[character], &palette.colour[brd],
                                             &palette.colour[aux]};
      const int colours[4] = {bck, character, brd, aux};
      e = multicolour_trial<false>(rows, r, start, above, out[spare], cand, colours, bound, nullptr, ties);
    } else {
      e = hires_trial<false>(rows, r, start, above, out[spare], palette.colour[bck], palette.colour[character], bck,
                             character, bound, nullptr);
    }
    const int before = best.colour_byte;
    settle(m, e, &out[spare]);
    if (best.colour_byte != before) spare ^= 1;  // keep the winner's carry while the next trial runs
  }
};

// Which colour bytes of a combination need a trial, fixed for all its cells.
// A character colour equal to bck draws its group's base. So does one equal
// to brd in a multicolour byte: it takes exactly the pixels brd would take
// (it comes first in the order and ties go to bck as before), with other
// codes. One equal to aux differs from aux only in taking the pixels where
// aux ties brd, so it draws the base in every cell whose base meets no such
// tie.
struct BytePlan {
  int base_bytes[3];
  int base_count = 0;
  int aux_byte = -1;  // draws the base unless the base met a brd/aux tie
  int trial_bytes[COLOUR_BYTE_COUNT];
  int trial_count = 0;
  bool trial[COLOUR_BYTE_COUNT] = {};
};

BytePlan plan_bytes(int bck, int brd, int aux) noexcept {
  BytePlan plan;
  // Multicolour bytes win most cells, so they go first to tighten the bound.
  for (int i = 0; i < COLOUR_BYTE_COUNT; ++i) {
    const int m = (i + MULTICOLOUR_BIT) % COLOUR_BYTE_COUNT;
    const int character = m & CHARACTER_COLOUR_MASK;
    const bool multicolour = (m & MULTICOLOUR_BIT) != 0;
    if (character == bck || (multicolour && character == brd)) {
      plan.base_bytes[plan.base_count++] = m;
    } else if (multicolour && character == aux) {
      plan.aux_byte = m;
    } else {
      plan.trial_bytes[plan.trial_count++] = m;
      plan.trial[m] = true;
    }
  }
  return plan;
}

// The winning colour byte of one cell, and its carry left in carry. cap:
// errors from here up need not be told apart, and are reported as ABANDONED.
CellChoice best_colour_byte(const CellRowValues* rows, CarryState& carry, const PaletteTerms& palette,
                            const BytePlan& plan, CellMemo& memo, int bck, int brd, int aux, double cap,
                            bool& ties) noexcept {
  CellSearch search(rows, palette, bck, brd, aux, cap);
  draw_hires_base(rows, carry, palette.colour[bck], search.hires);
  draw_multicolour_base(rows, carry, palette.colour[bck], palette.colour[brd], palette.colour[aux], search.multi,
                        search.ties);
  for (int i = 0; i < plan.base_count; ++i) search.settle_base(plan.base_bytes[i]);
  if (plan.aux_byte >= 0) {
    if (search.multi.brd_aux_tie) search.try_byte(plan.aux_byte);
    else search.settle_base(plan.aux_byte);
  }
  const int guess = memo.last_winner;
  if (plan.trial[guess]) search.try_byte(guess);
  for (int i = 0; i < plan.trial_count; ++i) {
    const int m = plan.trial_bytes[i];
    if (m != guess) search.try_byte(m);
  }
  ties = ties || search.ties;
  if (search.best.error >= cap) return {ABANDONED, search.best.colour_byte};
  memo.last_winner = search.best.colour_byte;
  copy_state(*search.best_carry, carry);
  return search.best;
}

// The screen total is a double sum in the cells' order, which rounds once it
// passes 2^53. To give a combination up early, strips are summed exactly in
// 64-bit integers, in any order; the rounded total can fall short of the
// exact one by at most half an ulp per addition, under 2^58 at most 32, so an
// exact partial sum that reaches bound + ROUNDING_SLACK proves the total
// reaches bound.
constexpr std::int64_t ROUNDING_SLACK = std::int64_t{SCREEN_COLUMNS} * SCREEN_ROWS * 64;
// Above every screen total (they stay below 2^58): a bound from here up never
// gives a combination up, and is kept clear of the conversion to integers.
constexpr double UNREACHED_BOUND = 1152921504606846976.0;  // 2^60

// A cell's rows where the strip picture holds them.
struct StripCells {
  const StripPicture& strips;
  const CellRowValues* operator()(int c, int r, CellRowValues (&)[CELL_SIZE]) const noexcept {
    return &strips.rows[c][CELL_SIZE * r];
  }
};

// A cell's rows widened from the compact strips into room of the caller's:
// the same values, so the same work and the same result.
struct CompactCells {
  const CompactStrips& strips;
  const CellRowValues* operator()(int c, int r, CellRowValues (&room)[CELL_SIZE]) const noexcept {
    const std::uint16_t(&from)[CELL_SIZE][ROW_VALUES] =
        *reinterpret_cast<const std::uint16_t(*)[CELL_SIZE][ROW_VALUES]>(&strips.rows[c][CELL_SIZE * r]);
    for (int row = 0; row < CELL_SIZE; ++row)
      for (int i = 0; i < ROW_VALUES; ++i) room[row].v[i] = static_cast<double>(from[row][i]);
    return room;
  }
};

template <class Cells>
double combo_total_over(const Cells& cells, CellMemos& memo, const PaletteTerms& palette, int bck, int brd, int aux,
                        double bound, const int (&strip_order)[SCREEN_COLUMNS],
                        double (&cell_errors)[SCREEN_COLUMNS][SCREEN_ROWS], bool& brd_aux_ties) noexcept {
  brd_aux_ties = false;
  const std::int64_t limit =
      bound >= UNREACHED_BOUND ? std::int64_t{1} << 62 : static_cast<std::int64_t>(bound) + ROUNDING_SLACK;
  std::int64_t exact = 0;
  const BytePlan plan = plan_bytes(bck, brd, aux);
  CellRowValues room[CELL_SIZE];
  for (int i = 0; i < SCREEN_COLUMNS; ++i) {
    const int c = strip_order[i];
    CarryState carry{};
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const CellRowValues* rows = cells(c, r, room);
      // A cell error at or above cap would lift the exact sum to the limit.
      const double cap = static_cast<double>(limit - exact);
      const CellChoice choice =
          best_colour_byte(rows, carry, palette, plan, memo.cell[c][r], bck, brd, aux, cap, brd_aux_ties);
      if (choice.error == ABANDONED) return ABANDONED;
      cell_errors[c][r] = choice.error;
      exact += static_cast<std::int64_t>(choice.error);
      if (exact >= limit) return ABANDONED;
    }
  }
  double total = 0.0;
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int r = 0; r < SCREEN_ROWS; ++r) total += cell_errors[c][r];
  return total < bound ? total : ABANDONED;
}

double combo_total_kernel(const StripPicture& strips, CellMemos& memo, const PaletteTerms& palette,
                          const GlobalColours& colours, double bound, const int (&strip_order)[SCREEN_COLUMNS],
                          double (&cell_errors)[SCREEN_COLUMNS][SCREEN_ROWS], bool& brd_aux_ties) noexcept {
  return combo_total_over(StripCells{strips}, memo, palette, colours.bck, colours.brd, colours.aux, bound, strip_order,
                          cell_errors, brd_aux_ties);
}

double compact_combo_total_kernel(const CompactStrips& strips, CellMemos& memo, const PaletteTerms& palette,
                                  const GlobalColours& colours, double bound, const int (&strip_order)[SCREEN_COLUMNS],
                                  double (&cell_errors)[SCREEN_COLUMNS][SCREEN_ROWS], bool& brd_aux_ties) noexcept {
  return combo_total_over(CompactCells{strips}, memo, palette, colours.bck, colours.brd, colours.aux, bound,
                          strip_order, cell_errors, brd_aux_ties);
}

double assign_cells_kernel(const StripPicture& strips, CellMemos& memo, const PaletteTerms& palette,
                           const GlobalColours& colours, ScreenDrawing& drawing) noexcept {
  const auto [bck, brd, aux] = colours;
  double total = 0.0;
  const BytePlan plan = plan_bytes(bck, brd, aux);
  for (int c = 0; c < SCREEN_COLUMNS; ++c) {
    CarryState carry{};
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      const CellRowValues* rows = &strips.rows[c][CELL_SIZE * r];
      const CarryState before = carry;
      bool ties = false;  // of no use here
      const CellChoice choice =
          best_colour_byte(rows, carry, palette, plan, memo.cell[c][r], bck, brd, aux, ABANDONED, ties);
      CarryState redrawn;
      trial<true>(rows, before, redrawn, palette, bck, choice.colour_byte, brd, aux, ABANDONED, &drawing.cell[c][r]);
      drawing.colour_byte[c][r] = static_cast<std::uint8_t>(choice.colour_byte);
      total += choice.error;
    }
  }
  return total;
}

}  // namespace
