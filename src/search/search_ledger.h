#pragma once
// The bookkeeping of a search whose combinations may finish in any order:
// which combinations are tried, the bound each may be given, and the merge of
// the results in the order of the one-thread loop, which prints the progress
// lines and picks the winner exactly as that loop does. It has no threads and
// no locks; whoever drives it from several threads serialises the calls.
//
// The search's one interface, for the program's threads, the web page's
// workers and the search over a sequence of frames alike: start it over the
// combinations allowed, then claim, skip or take a bound, record, until
// done; then the winner. The total is a picture's (a double) or a sum over
// frames (SummedTotal); the rules are the same.

#include <cstdint>

#include "progress/progress.h"
#include "search/colour_choice.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "search/combination_list.h"
#include "kernels/fast_kernels.h"
#include "search/summed_total.h"

enum LedgerState : std::uint8_t { LEDGER_OPEN, LEDGER_CLAIMED, LEDGER_FINISHED, LEDGER_SKIPPED };

// What a total type brings: the value above every total (also that of a
// combination given up), and its progress line.
template <typename Total>
struct LedgerTotal;

template <>
struct LedgerTotal<double> {
  static constexpr double unbounded = SCREEN_ERROR_BOUND;
  static constexpr double abandoned = ABANDONED;
  static void print(const ProgressSink& progress, const GlobalColours& c, double total) noexcept {
    print_search_progress(progress, c, total);
  }
};

template <>
struct LedgerTotal<SummedTotal> {
  static constexpr SummedTotal unbounded = SUM_UNBOUNDED;
  static constexpr SummedTotal abandoned = SUM_UNBOUNDED;
  static void print(const ProgressSink& progress, const GlobalColours& c, SummedTotal total) noexcept {
    print_summed_progress(progress, c, total);
  }
};

template <typename Total>
struct BasicSearchLedger {
  CombinationList list;  // what is settled, in order, with its skips

  LedgerState state[COMBINATION_COUNT];
  Total total[COMBINATION_COUNT];  // exact, or abandoned
  bool brd_aux_ties[COMBINATION_COUNT];
  int next_claim;

  // Every combination below merged has been recorded and merged in order;
  // best is the lowest exact total among them, winner its combination.
  int merged;
  Total best;
  GlobalColours winner;
};

using SearchLedger = BasicSearchLedger<double>;
using SummedLedger = BasicSearchLedger<SummedTotal>;

namespace ledger_detail {

template <typename Total>
void merge_ready(BasicSearchLedger<Total>& ledger, const ProgressSink& progress) noexcept {
  while (ledger.merged < ledger.list.count) {
    const int i = ledger.merged;
    if (ledger.state[i] == LEDGER_FINISHED) {
      const Total e = ledger.total[i];
      if (ledger.best > e) {
        ledger.best = e;
        ledger.winner = ledger.list.combination[i];
        LedgerTotal<Total>::print(progress, ledger.winner, e);
      }
    } else if (ledger.state[i] != LEDGER_SKIPPED) {
      return;
    }
    ++ledger.merged;
  }
}

}  // namespace ledger_detail

// Builds the list of the combinations allowed and clears every result.
template <typename Total>
void search_ledger_start(BasicSearchLedger<Total>& ledger, const ColourChoice& allowed = ColourChoice{}) noexcept {
  combination_list_make(ledger.list, allowed);
  for (int i = 0; i < ledger.list.count; ++i) {
    ledger.state[i] = LEDGER_OPEN;
    ledger.total[i] = LedgerTotal<Total>::abandoned;
    ledger.brd_aux_ties[i] = false;
  }
  ledger.next_claim = 0;
  ledger.merged = 0;
  ledger.best = LedgerTotal<Total>::unbounded;
  ledger.winner = {0, 0, 0};
}

// How many combinations the search settles, by measuring or skipping them.
template <typename Total>
int search_ledger_count(const BasicSearchLedger<Total>& ledger) noexcept {
  return ledger.list.count;
}

template <typename Total>
GlobalColours search_ledger_combination(const BasicSearchLedger<Total>& ledger, int i) noexcept {
  return ledger.list.combination[i];
}

// The next combination in order that nobody has claimed, now claimed, or -1
// when all have been handed out. One whose swap partner is claimed but not
// finished is passed over until the partner is in (its skip may then hold),
// unless nothing else is left.
template <typename Total>
int search_ledger_claim(BasicSearchLedger<Total>& ledger) noexcept {
  while (ledger.next_claim < ledger.list.count && ledger.state[ledger.next_claim] != LEDGER_OPEN) ++ledger.next_claim;
  // A combination whose swap partner is still being measured waits: once the
  // partner is in, it may turn out to need no work at all. Only a few wait at
  // a time (no more than are in flight), so the scan stays short.
  int first_waiting = -1;
  for (int i = ledger.next_claim; i < ledger.list.count; ++i) {
    if (ledger.state[i] != LEDGER_OPEN) continue;
    const int partner = ledger.list.swap_partner[i];
    if (partner != NO_SWAP_PARTNER && ledger.state[partner] == LEDGER_CLAIMED) {
      if (first_waiting < 0) first_waiting = i;
      continue;
    }
    ledger.state[i] = LEDGER_CLAIMED;
    return i;
  }
  // Nothing else is left: waiting would only idle a thread.
  if (first_waiting >= 0) ledger.state[first_waiting] = LEDGER_CLAIMED;
  return first_waiting;
}

// Whether combination i may be skipped: its swap partner has finished and
// its work met no tie between brd and aux. A partner not yet finished cannot
// vouch for it; then i is simply evaluated.
template <typename Total>
bool search_ledger_may_skip(const BasicSearchLedger<Total>& ledger, int i) noexcept {
  const int partner = ledger.list.swap_partner[i];
  return partner != NO_SWAP_PARTNER && ledger.state[partner] == LEDGER_FINISHED && !ledger.brd_aux_ties[partner];
}

// The bound for combination i: the lowest exact total among the finished
// combinations before it. Any of them is a valid bound, since i can only
// print or win by beating every earlier one; a later one never is.
template <typename Total>
Total search_ledger_bound(const BasicSearchLedger<Total>& ledger, int i) noexcept {
  Total bound = ledger.best;
  // Past the merged prefix only finished ones count, and only those before i.
  for (int j = ledger.merged; j < i; ++j)
    if (ledger.state[j] == LEDGER_FINISHED && bound > ledger.total[j]) bound = ledger.total[j];
  return bound;
}

// Stores the result of combination i (its exact total, or abandoned when it
// could not end below the bound it was given) and merges what has become
// contiguous, printing a progress line for every new strict minimum.
template <typename Total>
void search_ledger_record(BasicSearchLedger<Total>& ledger, int i, Total total, bool brd_aux_ties,
                          const ProgressSink& progress) noexcept {
  ledger.total[i] = total;
  ledger.brd_aux_ties[i] = brd_aux_ties;
  ledger.state[i] = LEDGER_FINISHED;
  ledger_detail::merge_ready(ledger, progress);
}

// Marks combination i as skipped (search_ledger_may_skip held) and merges.
template <typename Total>
void search_ledger_skip(BasicSearchLedger<Total>& ledger, int i, const ProgressSink& progress) noexcept {
  ledger.state[i] = LEDGER_SKIPPED;
  ledger_detail::merge_ready(ledger, progress);
}

// Whether every combination has been merged; the winner is then final.
template <typename Total>
bool search_ledger_done(const BasicSearchLedger<Total>& ledger) noexcept {
  return ledger.merged == ledger.list.count;
}

template <typename Total>
GlobalColours search_ledger_winner(const BasicSearchLedger<Total>& ledger) noexcept {
  return ledger.winner;
}
