#pragma once
// The fast search on several threads, with the bytes and progress lines of
// the one-thread search: the threads only measure totals, and the ledger
// merges them in the loop order.

#include <atomic>
#include <memory>

#include "colour/linear_image.h"
#include "image/image.h"
#include "progress/progress.h"
#include "search/fast_search.h"
#include "search/search_ledger.h"

// More threads than this buys nothing: the search has fewer than 2,048
// combinations to share, and each thread keeps memos of its own.
constexpr int MAX_SEARCH_THREADS = 256;

struct ParallelSearch {
  std::unique_ptr<FastSearch> lead;  // the calling thread's, which also draws the winner
  int worker_count;                  // further threads besides the calling one, each with its memory
  std::unique_ptr<std::unique_ptr<FastSearch>[]> workers;
  std::unique_ptr<SearchLedger> ledger;
  // For a front end that runs the search on threads of its own and watches
  // it from another: how many combinations are settled, and a stop that the
  // threads read between combinations (the program never sets it).
  std::atomic<int> settled{0};
  std::atomic<bool> stop{false};
};

// Storage for a search on threads threads (clamped to 1 to
// MAX_SEARCH_THREADS), all obtained here: as many workers as memory allows,
// and null only when the calling thread's own share cannot be had.
std::unique_ptr<ParallelSearch> parallel_search_new(int threads,
                                                    const KernelSet& kernels = best_kernels()) noexcept;

// Takes in the working picture.
void parallel_search_prepare(ParallelSearch& search, const LinearImage& picture) noexcept;

// The winner of fast_search_global_colours among the combinations allowed,
// with its progress lines; draws nothing. A thread that cannot be started
// leaves its share to the others.
GlobalColours parallel_search_winner(ParallelSearch& search, const ProgressSink& progress = stderr_progress(),
                                     const ColourChoice& allowed = ColourChoice{}) noexcept;

// parallel_search_winner's work on a ledger already started over the
// combinations allowed, the calling thread's share included; returns once
// every combination is settled, or once the stop is set.
void parallel_search_run(ParallelSearch& search, const ProgressSink& progress) noexcept;
