#pragma once
// The bookkeeping of a search whose combinations may finish in any order:
// which combinations are tried, the bound each may be given, and the merge of
// the results in the order of the one-thread loop, which prints the progress
// lines and picks the winner exactly as that loop does. It has no threads and
// no locks; whoever drives it from several threads serialises the calls.
//
// The search's one interface, for the program's threads and the web page's
// workers alike: start it over the combinations allowed, then claim, skip or
// take a bound, record, until done; then the winner.

#include <cstdint>

#include "progress/progress.h"
#include "search/colour_choice.h"
#include "search/colour_search.h"
#include "search/combination_list.h"

enum LedgerState : std::uint8_t { LEDGER_OPEN, LEDGER_CLAIMED, LEDGER_FINISHED, LEDGER_SKIPPED };

struct SearchLedger {
  CombinationList list;  // what is settled, in order, with its skips

  LedgerState state[COMBINATION_COUNT];
  double total[COMBINATION_COUNT];  // exact, or ABANDONED
  bool brd_aux_ties[COMBINATION_COUNT];
  int next_claim;

  // Every combination below merged has been recorded and merged in order;
  // best is the lowest exact total among them, winner its combination.
  int merged;
  double best;
  GlobalColours winner;
};

// Builds the list of the combinations allowed and clears every result.
void search_ledger_start(SearchLedger& ledger, const ColourChoice& allowed = ColourChoice{}) noexcept;

// How many combinations the search settles, by measuring or skipping them.
int search_ledger_count(const SearchLedger& ledger) noexcept;
GlobalColours search_ledger_combination(const SearchLedger& ledger, int i) noexcept;

// The next combination in order that nobody has claimed, now claimed, or -1
// when all have been handed out. One whose swap partner is claimed but not
// finished is passed over until the partner is in (its skip may then hold),
// unless nothing else is left.
int search_ledger_claim(SearchLedger& ledger) noexcept;

// Whether combination i may be skipped: its swap partner has finished and
// its work met no tie between brd and aux. A partner not yet finished cannot
// vouch for it; then i is simply evaluated.
bool search_ledger_may_skip(const SearchLedger& ledger, int i) noexcept;

// The bound for combination i: the lowest exact total among the finished
// combinations before it. Any of them is a valid bound, since i can only
// print or win by beating every earlier one; a later one never is.
double search_ledger_bound(const SearchLedger& ledger, int i) noexcept;

// Stores the result of combination i (its exact total, or ABANDONED when it
// could not end below the bound it was given) and merges what has become
// contiguous, printing a progress line for every new strict minimum.
void search_ledger_record(SearchLedger& ledger, int i, double total, bool brd_aux_ties,
                          const ProgressSink& progress) noexcept;

// Marks combination i as skipped (search_ledger_may_skip held) and merges.
void search_ledger_skip(SearchLedger& ledger, int i, const ProgressSink& progress) noexcept;

// Whether every combination has been merged; the winner is then final.
bool search_ledger_done(const SearchLedger& ledger) noexcept;
GlobalColours search_ledger_winner(const SearchLedger& ledger) noexcept;
