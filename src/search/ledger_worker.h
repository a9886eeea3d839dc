#pragma once
// One thread's share of a search through a ledger that several threads
// drive: it claims combinations one at a time until none is left (a claim
// of several would let later combinations finish before earlier ones and
// get weaker bounds), skips those the ledger vouches for, and measures the
// rest outside the lock.

#include <mutex>
#include <utility>

#include "search/search_ledger.h"

// measure(combination, bound) gives the pair {total, brd_aux_ties};
// settled() is told, under the lock, after each combination is settled.
// A stop, when given and set, ends the thread's share before its next claim:
// the search is then abandoned, its winner meaningless.
template <typename Total, class Measure, class Settled>
void ledger_work_through(std::mutex& mutex, BasicSearchLedger<Total>& ledger, const ProgressSink& progress,
                         Measure&& measure, Settled&& settled,
                         const std::atomic<bool>* stop = nullptr) noexcept {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    const int i = search_ledger_claim(ledger);
    if (i < 0) return;
    if (search_ledger_may_skip(ledger, i)) {
      search_ledger_skip(ledger, i, progress);
      settled();
      continue;
    }
    const Total bound = search_ledger_bound(ledger, i);
    const GlobalColours c = search_ledger_combination(ledger, i);
    lock.unlock();
    const std::pair<Total, bool> outcome = measure(c, bound);
    lock.lock();
    search_ledger_record(ledger, i, outcome.first, outcome.second, progress);
    settled();
  }
}
