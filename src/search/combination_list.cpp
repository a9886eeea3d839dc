#include "search/combination_list.h"

namespace {

int combination_code(int bck, int brd, int aux) noexcept {
  return (bck * BORDER_COLOUR_COUNT + brd) * COLOUR_COUNT + aux;
}

}  // namespace

void combination_list_make(CombinationList& list, const ColourChoice& allowed) noexcept {
  int index_of[COMBINATION_COUNT];
  for (int& i : index_of) i = NO_SWAP_PARTNER;
  list.count = 0;
  for (int bck = 0; bck < COLOUR_COUNT; ++bck) {
    // An equal total to an earlier combination can never be a strictly
    // lower one, so the later of two equivalent combinations is left out.
    bool seen[EQUIVALENCE_CLASSES] = {};
    for (int brd = 0; brd < BORDER_COLOUR_COUNT; ++brd)
      for (int aux = 0; aux < COLOUR_COUNT; ++aux) {
        if (!colour_choice_allows(allowed, {bck, brd, aux})) continue;
        const int cls = equivalence_class(bck, brd, aux);
        if (seen[cls]) continue;
        seen[cls] = true;
        const int i = list.count++;
        index_of[combination_code(bck, brd, aux)] = i;
        list.combination[i] = {bck, brd, aux};
        // The partner (bck, aux, brd) comes earlier in the loop, since its brd
        // is the lower, and is never an equivalence skip: its class is new.
        // Where the colours fixed leave it out, nothing vouches for i.
        list.swap_partner[i] =
            swaps_with_later(bck, aux, brd) ? index_of[combination_code(bck, aux, brd)] : NO_SWAP_PARTNER;
      }
  }
}
