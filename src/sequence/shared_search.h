#pragma once
// The colour search over a sequence of frames: the one combination of
// background, border and auxiliary colour whose summed total over all
// frames is least, with the one-picture search's tie rule (the first in
// loop order wins) and its progress lines, in the sums' exact arithmetic.
//
// Each combination's frames are measured one after another, each with the
// allowance the best sum so far leaves after the frames already measured,
// and the combination is given up as soon as one frame passes its
// allowance; the frame that gave up is tried first next time (a few
// demanding frames reject most combinations). The skips of the one-picture
// search hold for the sum where they hold for every frame measured, and the
// combinations go out to the threads through the same ledger.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "colour/linear_image.h"
#include "progress/progress.h"
#include "search/colour_choice.h"
#include "search/fast_search.h"
#include "search/combo_outcome.h"
#include "search/search_ledger.h"
#include "search/summed_total.h"

// One thread's view of the frames: its own memos and strip order for each.
struct SharedSearchThread {
  std::vector<std::unique_ptr<FastSearch>> workers;  // none for the calling thread, which has the leads
  std::vector<FastSearch*> frames;                   // the search of each frame, by frame number
  std::vector<int> order;                            // the frames in the order they are measured
};

struct SharedSearch {
  // The frames' strips, each held by its lead search; the calling thread
  // measures with the leads, the other threads with workers of them.
  std::vector<std::unique_ptr<FastSearch>> leads;
  std::vector<SharedSearchThread> threads;  // threads[0] measures with the leads
  std::unique_ptr<SummedLedger> ledger;
  // Set from another thread to end the search early (the page's Stop): each
  // thread ends before its next combination or frame, and what the search
  // then gives is meaningless.
  std::atomic<bool> stop{false};
};

// How a frame keeps the strips its search reads: as the search's own doubles
// (1.5 MB a frame), or as 16-bit values (387 KB), which the kernels widen as
// they read them, at about 3.5 % more work. Either gives the same totals.
enum class StripForm { full, compact };

// Full strips while all frames' fit in this much, compact beyond: a short
// sequence is searched at full speed, and a thousand frames still fit in a
// gigabyte.
constexpr std::size_t FULL_STRIPS_BUDGET = std::size_t{256} << 20;
StripForm strip_form_for(int frame_count) noexcept;

// Storage for frame_count frames searched on threads threads (1 to
// MAX_SEARCH_THREADS), all obtained here; null when the memory for the
// frames themselves cannot be had. A thread whose memory cannot be had is
// left out. The strips are kept in form (by default that of
// strip_form_for(frame_count)).
std::unique_ptr<SharedSearch> shared_search_new(int frame_count, int threads, StripForm form,
                                                const KernelSet& kernels = best_kernels()) noexcept;
std::unique_ptr<SharedSearch> shared_search_new(int frame_count, int threads,
                                                const KernelSet& kernels = best_kernels()) noexcept;

// As shared_search_new, but where the full strips cannot be had the compact
// ones are taken: a sequence that fits in memory either way runs, at full
// speed where it can.
std::unique_ptr<SharedSearch> shared_search_new_fitting(int frame_count, int threads,
                                                        const KernelSet& kernels = best_kernels()) noexcept;

// Takes in frame k's working picture; it is not kept.
void shared_search_prepare_frame(SharedSearch& search, int k, const LinearImage& picture) noexcept;

// Told, under the search's lock, how many combinations have been settled out
// of how many; for a progress display.
using SettledCallback = std::function<void(int settled, int count)>;

// The winner among the combinations allowed, with its progress lines.
GlobalColours shared_search_winner(SharedSearch& search, const ProgressSink& progress,
                                   const ColourChoice& allowed = ColourChoice{},
                                   const SettledCallback& settled = nullptr) noexcept;


// How one combination is settled against the best sum so far (SUM_UNBOUNDED
// for none): the exact sum, or SUM_UNBOUNDED when a frame passed its
// allowance.
struct SharedOutcome {
  SummedTotal total;
  bool brd_aux_ties;  // in any frame measured
};

// The frames measured one after another in order, each with what the bound
// leaves after those before it; measure(k, c, frame_bound) gives frame k's
// ComboOutcome (its exact total, or ABANDONED when it cannot end strictly
// below frame_bound). The frame that gives up moves to the front of order.
template <class MeasureFrame>
SharedOutcome measure_frames_in_order(std::vector<int>& order, const GlobalColours& c, SummedTotal bound,
                                      MeasureFrame&& measure) noexcept {
  SummedTotal sum = 0;
  bool ties = false;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const int k = order[n];
    // A frame's total is a double: below the least double at or above the
    // allowance exactly when below the allowance.
    const double frame_bound = bound >= SUM_UNBOUNDED ? SCREEN_ERROR_BOUND : bound_for_allowance(bound - sum);
    ComboOutcome outcome{ABANDONED, false};
    if (frame_bound > 0.0) outcome = measure(k, c, frame_bound);
    ties = ties || outcome.brd_aux_ties;
    if (outcome.total == ABANDONED) {
      for (std::size_t m = n; m > 0; --m) order[m] = order[m - 1];
      order[0] = k;
      return {SUM_UNBOUNDED, ties};
    }
    sum += summed_of(outcome.total);
  }
  return {sum, ties};
}

SharedOutcome shared_search_measure(SharedSearchThread& thread, const GlobalColours& c, SummedTotal bound) noexcept;
