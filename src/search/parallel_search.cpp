/*
 * Spreads one search over several threads that share a ledger of combinations. The calling thread
 * works as the lead beside the workers, each claiming combinations under the mutex and measuring
 * them outside it with its own memory. A picture has to be prepared before a run, and the ledger
 * started, which parallel_search_winner does before it runs the threads and reads the winner.
 */
#include "search/parallel_search.h"

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "search/ledger_worker.h"

namespace {

struct SharedWork {
  std::mutex mutex;  // guards the ledger and the progress sink
  ParallelSearch& search;
  const ProgressSink& progress;
};

// The measure step runs unlocked, which works because it changes only this thread's own FastSearch
// and merely reads the shared picture. The settled count is atomic, so it can be read without the
// mutex.
void work_through(SharedWork& shared, FastSearch& search) noexcept {
  ledger_work_through(
      shared.mutex, *shared.search.ledger, shared.progress,
      [&](const GlobalColours& c, double bound) {
        const ComboOutcome outcome = fast_search_measure(search, c, bound);
        return std::pair<double, bool>{outcome.total, outcome.brd_aux_ties};
      },
      [&] { shared.search.settled.fetch_add(1, std::memory_order_relaxed); }, &shared.search.stop);
}

}  // namespace

std::unique_ptr<ParallelSearch> parallel_search_new(int threads, const KernelSet& kernels) noexcept {
  if (threads < 1) threads = 1;
  // The upper limit also keeps the started threads within the fixed array in parallel_search_run.
  if (threads > MAX_SEARCH_THREADS) threads = MAX_SEARCH_THREADS;
  std::unique_ptr<ParallelSearch> search(new (std::nothrow) ParallelSearch{});
  if (!search) return nullptr;
  search->lead = fast_search_new(kernels);
  search->ledger.reset(new (std::nothrow) SearchLedger);
  if (!search->lead || !search->ledger) return nullptr;
  // A worker whose memory cannot be had is not started, and the search runs
  // on those that have theirs: more threads never fail where one would not.
  search->workers.reset(new (std::nothrow) std::unique_ptr<FastSearch>[threads - 1]);
  search->worker_count = 0;
  // Without the array the lead searches alone, as worker_count is already 0.
  if (!search->workers) return search;
  for (int w = 0; w < threads - 1; ++w) {
    search->workers[w] = fast_search_worker_new(*search->lead);
    // Stopping at the first failure keeps workers 0 to worker_count - 1 all non-null, which the
    // loops over them rely on.
    if (!search->workers[w]) break;
    ++search->worker_count;
  }
  return search;
}

void parallel_search_prepare(ParallelSearch& search, const LinearImage& picture) noexcept {
  // The lead goes first because each worker copies its palette.
  fast_search_prepare(*search.lead, picture);
  for (int w = 0; w < search.worker_count; ++w) fast_search_worker_prepare(*search.workers[w], *search.lead);
}

void parallel_search_run(ParallelSearch& search, const ProgressSink& progress) noexcept {
  SharedWork shared{{}, search, progress};
  std::thread threads[MAX_SEARCH_THREADS];
  int started = 0;
  for (int w = 0; w < search.worker_count; ++w) {
    try {
      // std::thread copies its arguments, so std::ref is needed to hand over the shared state and
      // the worker themselves.
      threads[started] = std::thread(work_through, std::ref(shared), std::ref(*search.workers[w]));
      ++started;
    } catch (...) {
      // The exception must end here, since leaving a noexcept function would terminate the
      // program.
      break;  // the threads already running, and this one, do the rest
    }
  }
  // The calling thread takes its share too, so the run completes even when no other thread
  // started.
  work_through(shared, *search.lead);
  // shared lives on this stack and the threads refer to it, so all of them must end before the
  // function returns.
  for (int t = 0; t < started; ++t) threads[t].join();
}

GlobalColours parallel_search_winner(ParallelSearch& search, const ProgressSink& progress,
                                     const ColourChoice& allowed) noexcept {
  // The ledger is started anew before any thread can claim from it, and the winner is read only
  // after the run has joined them. If stop was set, that winner means nothing.
  search_ledger_start(*search.ledger, allowed);
  parallel_search_run(search, progress);
  return search_ledger_winner(*search.ledger);
}
