#pragma once
// The fast search's loop over the combinations on one thread, in the order of
// the plain search, with its skips. It is written over any evaluator, so that
// the order-free ledger can be checked against it with made-up totals.

#include "progress/progress.h"
#include "search/colour_choice.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "search/combination_list.h"
#include "search/combo_outcome.h"

// evaluate(bck, brd, aux, bound) gives a ComboOutcome; improved(bck, brd,
// aux) is told of every new best, after its line is printed. Only the
// combinations allowed take part: a skip then rests on an earlier allowed
// one, which the search has tried.
template <class Evaluate, class Improved>
GlobalColours search_in_order(Evaluate&& evaluate, Improved&& improved, const ProgressSink& progress,
                              const ColourChoice& allowed = ColourChoice{}) noexcept {
  double best = SCREEN_ERROR_BOUND;
  GlobalColours winner{0, 0, 0};
  CombinationList list;
  combination_list_make(list, allowed);
  // Whether a combination's work met no tie between brd and aux, so that its
  // swapped partner later in the list may be skipped.
  bool settled[COMBINATION_COUNT];
  for (int i = 0; i < list.count; ++i) {
    const int partner = list.swap_partner[i];
    settled[i] = false;
    if (partner != NO_SWAP_PARTNER && settled[partner]) continue;
    const GlobalColours c = list.combination[i];
    const ComboOutcome outcome = evaluate(c.bck, c.brd, c.aux, best);
    settled[i] = !outcome.brd_aux_ties;
    if (best > outcome.total) {
      winner = c;
      best = outcome.total;
      print_search_progress(progress, c, outcome.total);
      improved(c.bck, c.brd, c.aux);
    }
  }
  return winner;
}
