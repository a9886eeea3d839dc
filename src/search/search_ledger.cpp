#include "search/search_ledger.h"

#include "search/fast_kernels.h"

namespace {

void merge_ready(SearchLedger& ledger, const ProgressSink& progress) noexcept {
  while (ledger.merged < ledger.list.count) {
    const int i = ledger.merged;
    if (ledger.state[i] == LEDGER_FINISHED) {
      const double e = ledger.total[i];
      if (ledger.best > e) {
        ledger.best = e;
        ledger.winner = ledger.list.combination[i];
        print_search_progress(progress, ledger.winner.bck, ledger.winner.brd, ledger.winner.aux, e);
      }
    } else if (ledger.state[i] != LEDGER_SKIPPED) {
      return;
    }
    ++ledger.merged;
  }
}

}  // namespace

void search_ledger_start(SearchLedger& ledger, const ColourChoice& allowed) noexcept {
  combination_list_make(ledger.list, allowed);
  for (int i = 0; i < ledger.list.count; ++i) {
    ledger.state[i] = LEDGER_OPEN;
    ledger.total[i] = ABANDONED;
    ledger.brd_aux_ties[i] = false;
  }
  ledger.next_claim = 0;
  ledger.merged = 0;
  ledger.best = SCREEN_ERROR_BOUND;
  ledger.winner = {0, 0, 0};
}

int search_ledger_claim(SearchLedger& ledger) noexcept {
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

bool search_ledger_may_skip(const SearchLedger& ledger, int i) noexcept {
  const int partner = ledger.list.swap_partner[i];
  return partner != NO_SWAP_PARTNER && ledger.state[partner] == LEDGER_FINISHED && !ledger.brd_aux_ties[partner];
}

double search_ledger_bound(const SearchLedger& ledger, int i) noexcept {
  double bound = ledger.best;
  // Past the merged prefix only finished ones count, and only those before i.
  for (int j = ledger.merged; j < i; ++j)
    if (ledger.state[j] == LEDGER_FINISHED && bound > ledger.total[j]) bound = ledger.total[j];
  return bound;
}

void search_ledger_record(SearchLedger& ledger, int i, double total, bool brd_aux_ties,
                          const ProgressSink& progress) noexcept {
  ledger.total[i] = total;
  ledger.brd_aux_ties[i] = brd_aux_ties;
  ledger.state[i] = LEDGER_FINISHED;
  merge_ready(ledger, progress);
}

void search_ledger_skip(SearchLedger& ledger, int i, const ProgressSink& progress) noexcept {
  ledger.state[i] = LEDGER_SKIPPED;
  merge_ready(ledger, progress);
}

bool search_ledger_done(const SearchLedger& ledger) noexcept { return ledger.merged == ledger.list.count; }

int search_ledger_count(const SearchLedger& ledger) noexcept { return ledger.list.count; }

GlobalColours search_ledger_combination(const SearchLedger& ledger, int i) noexcept { return ledger.list.combination[i]; }

GlobalColours search_ledger_winner(const SearchLedger& ledger) noexcept { return ledger.winner; }
