#pragma once
// The fast search's loop over the combinations on one thread, in the order of
// the plain search, with its skips. It is written over any evaluator, so that
// the order-free ledger can be checked against it with made-up totals.

#include "progress/progress.h"
#include "search/colour_choice.h"
#include "search/colour_search.h"
#include "search/combination_skips.h"

struct ComboOutcome {
  double total;       // exact, or ABANDONED when it cannot end below the bound
  bool brd_aux_ties;  // whether brd and aux scored alike in the work done
};

// evaluate(bck, brd, aux, bound) gives a ComboOutcome; improved(bck, brd,
// aux) is told of every new best, after its line is printed. Only the
// combinations allowed take part: a skip then rests on an earlier allowed
// one, which the search has tried.
template <class Evaluate, class Improved>
GlobalColours search_in_order(Evaluate&& evaluate, Improved&& improved, const ProgressSink& progress,
                              const ColourChoice& allowed = ColourChoice{}) noexcept {
  double best = SCREEN_ERROR_BOUND;
  GlobalColours winner{0, 0, 0};
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    bool seen[EQUIVALENCE_CLASSES] = {};
    bool settled_swap[BORDER_COLOUR_COUNT][BORDER_COLOUR_COUNT] = {};
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        if (!colour_choice_allows(allowed, bck, brd, aux)) continue;
        // An equal total to an earlier combination can never be a strictly
        // lower one, so the later of two equivalent combinations is skipped.
        const int cls = equivalence_class(bck, brd, aux);
        if (seen[cls]) continue;
        seen[cls] = true;
        if (aux < BORDER_COLOUR_COUNT && settled_swap[aux][brd]) continue;
        const ComboOutcome outcome = evaluate(bck, brd, aux, best);
        if (swaps_with_later(bck, brd, aux) && !outcome.brd_aux_ties) settled_swap[brd][aux] = true;
        if (best > outcome.total) {
          winner = {bck, brd, aux};
          best = outcome.total;
          print_search_progress(progress, bck, brd, aux, outcome.total);
          improved(bck, brd, aux);
        }
      }
  }
  return winner;
}
