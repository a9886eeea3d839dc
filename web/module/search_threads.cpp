// The colour search on threads of the module's own, for a page that is
// cross-origin isolated and so may share memory with its workers: the
// program's own search, one picture and live bounds for every thread, in
// place of search workers that each hold a copy and get every combination
// by message. The page's script starts it, and watches it from the page's
// own thread, which stays free meanwhile; the lines the search makes wait
// here until that thread takes them, in order, since the threads cannot
// reach the script.
//
// Only the module built with threads holds this file.

#include <emscripten/emscripten.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "coordinator.h"
#include "search/parallel_search.h"

namespace {

struct ThreadedSearch {
  ParallelSearch* search = nullptr;
  std::thread runner;  // the search's calling thread, which starts the others
  std::atomic<bool> ended{false};
  std::mutex lines_mutex;
  std::string lines;  // made by the search's threads and not yet taken
  std::string taken;  // the last lines handed over, kept until the next take
  // For the tests alone: a trap in the search thread that makes this many
  // more lines, once planted; 0 for none.
  int trap_after_lines = 0;
};

ThreadedSearch threaded;

void keep_line(void*, const char* line) {
  const std::lock_guard<std::mutex> lock(threaded.lines_mutex);
  threaded.lines += line;
  if (threaded.trap_after_lines > 0 && --threaded.trap_after_lines == 0) __builtin_trap();
}

const ProgressSink kept_lines{keep_line, nullptr};

void end_runner() noexcept {
  if (threaded.runner.joinable()) threaded.runner.join();
}

}  // namespace

extern "C" {

// tessera_start with the search on threads threads (the calling thread
// only watches): 1 once the search is under way, 0 when memory ran out, a
// fixed colour is out of range, or no thread could be started (nothing but
// "Starting ..." has then been written). A search still running from before
// is waited for first, since a new start replaces what it works on.
EMSCRIPTEN_KEEPALIVE int tessera_threads_start(int bck, int brd, int aux, int threads) {
  if (threaded.search != nullptr) threaded.search->stop.store(true);
  end_runner();
  threaded.search = nullptr;
  ConversionSteps* steps = coordinator_start(ColourChoice{bck, brd, aux}, threads);
  if (steps == nullptr) return 0;
  threaded.ended.store(false);
  {
    const std::lock_guard<std::mutex> lock(threaded.lines_mutex);
    threaded.lines.clear();
  }
  ParallelSearch& search = *steps->search;
  try {
    threaded.runner = std::thread([&search] {
      parallel_search_run(search, kept_lines);
      threaded.ended.store(true, std::memory_order_release);
    });
  } catch (...) {
    return 0;
  }
  threaded.search = &search;
  return 1;
}

// How many threads the search has: fewer than asked for when memory ran out.
EMSCRIPTEN_KEEPALIVE int tessera_threads_count() {
  return threaded.search != nullptr ? threaded.search->worker_count + 1 : 0;
}

// How many combinations are settled so far.
EMSCRIPTEN_KEEPALIVE int tessera_threads_settled() {
  return threaded.search != nullptr ? threaded.search->settled.load(std::memory_order_relaxed) : 0;
}

// The progress lines made since the last take, as one string; valid until
// the next take.
EMSCRIPTEN_KEEPALIVE const char* tessera_threads_take_lines() {
  const std::lock_guard<std::mutex> lock(threaded.lines_mutex);
  threaded.taken.swap(threaded.lines);
  threaded.lines.clear();
  return threaded.taken.c_str();
}

// 1 once the search's threads have all ended, every combination settled or
// the search stopped; the search's threads are then joined, and the last
// lines are there to take.
EMSCRIPTEN_KEEPALIVE int tessera_threads_ended() {
  if (!threaded.ended.load(std::memory_order_acquire)) return 0;
  end_runner();
  return 1;
}

// For the tests alone: the next search traps in one of its threads once it
// has made lines lines, as a fault in the module would.
EMSCRIPTEN_KEEPALIVE void tessera_threads_plant_trap(int lines) {
  const std::lock_guard<std::mutex> lock(threaded.lines_mutex);
  threaded.trap_after_lines = lines;
}

// The page's Stop: the threads end after the combinations they hold.
EMSCRIPTEN_KEEPALIVE void tessera_threads_stop() {
  if (threaded.search != nullptr) threaded.search->stop.store(true);
}

}  // extern "C"
