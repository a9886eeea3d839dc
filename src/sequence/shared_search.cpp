#include "sequence/shared_search.h"

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "search/ledger_worker.h"
#include "kernels/strip_picture.h"

#include "search/parallel_search.h"

namespace {

struct SharedWork {
  std::mutex mutex;  // guards the ledger, the progress sink and the callback
  SummedLedger& ledger;
  const ProgressSink& progress;
  const SettledCallback& settled;
  const std::atomic<bool>& stop;
};

// As the one-picture search's threads, through the same ledger.
void work_through(SharedWork& shared, SharedSearchThread& thread) noexcept {
  ledger_work_through(
      shared.mutex, shared.ledger, shared.progress,
      [&](const GlobalColours& c, SummedTotal bound) {
        const SharedOutcome outcome = shared_search_measure(thread, c, bound);
        return std::pair<SummedTotal, bool>{outcome.total, outcome.brd_aux_ties};
      },
      [&] {
        if (shared.settled) shared.settled(shared.ledger.merged, shared.ledger.list.count);
      },
      &shared.stop);
}

}  // namespace

StripForm strip_form_for(int frame_count) noexcept {
  const std::size_t full = static_cast<std::size_t>(frame_count) * sizeof(StripPicture);
  return full <= FULL_STRIPS_BUDGET ? StripForm::full : StripForm::compact;
}

std::unique_ptr<SharedSearch> shared_search_new(int frame_count, int threads, const KernelSet& kernels) noexcept {
  return shared_search_new(frame_count, threads, strip_form_for(frame_count), kernels);
}

std::unique_ptr<SharedSearch> shared_search_new(int frame_count, int threads, StripForm form,
                                                const KernelSet& kernels) noexcept try {
  if (threads < 1) threads = 1;
  if (threads > MAX_SEARCH_THREADS) threads = MAX_SEARCH_THREADS;
  std::unique_ptr<SharedSearch> search(new SharedSearch{});
  search->ledger.reset(new SummedLedger);
  search->leads.resize(static_cast<std::size_t>(frame_count));
  for (auto& lead : search->leads) {
    // The frames are drawn by their own conversions: the search only
    // measures, so either form of the strips will do.
    lead = form == StripForm::full ? fast_search_new(kernels) : fast_search_new_compact(kernels);
    if (!lead) return nullptr;
  }
  for (int t = 0; t < threads; ++t) {
    SharedSearchThread thread;
    bool whole = true;
    for (int k = 0; k < frame_count && whole; ++k) {
      FastSearch& lead = *search->leads[static_cast<std::size_t>(k)];
      thread.order.push_back(k);
      if (t == 0) {
        thread.frames.push_back(&lead);
        continue;
      }
      thread.workers.push_back(fast_search_worker_new(lead));
      whole = thread.workers.back() != nullptr;
      thread.frames.push_back(thread.workers.back().get());
    }
    // A thread whose memory cannot be had is left out, as in one picture's
    // search; the first is the calling thread, on the leads.
    if (!whole) break;
    search->threads.push_back(std::move(thread));
  }
  if (search->threads.empty()) return nullptr;
  return search;
} catch (...) {
  return nullptr;
}

std::unique_ptr<SharedSearch> shared_search_new_fitting(int frame_count, int threads,
                                                        const KernelSet& kernels) noexcept {
  std::unique_ptr<SharedSearch> search = shared_search_new(frame_count, threads, kernels);
  if (!search && strip_form_for(frame_count) == StripForm::full)
    search = shared_search_new(frame_count, threads, StripForm::compact, kernels);
  return search;
}

void shared_search_prepare_frame(SharedSearch& search, int k, const LinearImage& picture) noexcept {
  FastSearch& lead = *search.leads[static_cast<std::size_t>(k)];
  fast_search_prepare(lead, picture);
  for (std::size_t t = 1; t < search.threads.size(); ++t)
    fast_search_worker_prepare(*search.threads[t].frames[static_cast<std::size_t>(k)], lead);
}

SharedOutcome shared_search_measure(SharedSearchThread& thread, const GlobalColours& c, SummedTotal bound) noexcept {
  const SharedOutcome outcome =
      measure_frames_in_order(thread.order, c, bound, [&](int k, const GlobalColours& combination, double frame_bound) {
        FastSearch& frame = *thread.frames[static_cast<std::size_t>(k)];
        const double total = fast_combo_total(frame, combination, frame_bound);
        return ComboOutcome{total, frame.memory.brd_aux_ties};
      });
  // As one picture's search, after a combination that may win (its sum,
  // not one frame's total, below the bound): each frame's heaviest strips
  // under it go first, so that later combinations are given up sooner. A
  // frame's own allowance is loose, so its own total says little.
  if (bound > outcome.total)
    for (FastSearch* frame : thread.frames) fast_search_order_strips(*frame);
  return outcome;
}

GlobalColours shared_search_winner(SharedSearch& search, const ProgressSink& progress, const ColourChoice& allowed,
                                   const SettledCallback& settled) noexcept {
  search_ledger_start(*search.ledger, allowed);
  SharedWork shared{{}, *search.ledger, progress, settled, search.stop};
  std::vector<std::thread> started;
  for (std::size_t t = 1; t < search.threads.size(); ++t) {
    try {
      started.emplace_back(work_through, std::ref(shared), std::ref(search.threads[t]));
    } catch (...) {
      break;  // the threads already running, and this one, do the rest
    }
  }
  work_through(shared, search.threads[0]);
  for (std::thread& t : started) t.join();
  return search_ledger_winner(*search.ledger);
}

