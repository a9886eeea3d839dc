#pragma once
// The combinations a search settles, in the order of the one-thread loop (bck
// outermost, then brd, then aux), with the skips that rest on an earlier
// combination: the one list that the loop on one thread and the ledger of
// the threaded search both walk.

#include "search/colour_choice.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "search/combination_skips.h"

constexpr int NO_SWAP_PARTNER = -1;

struct CombinationList {
  // The combinations allowed and left after the equivalence skips, and for
  // each the index of the earlier one whose brd and aux it swaps, or
  // NO_SWAP_PARTNER.
  int count;
  GlobalColours combination[COMBINATION_COUNT];
  int swap_partner[COMBINATION_COUNT];
};

void combination_list_make(CombinationList& list, const ColourChoice& allowed = ColourChoice{}) noexcept;
