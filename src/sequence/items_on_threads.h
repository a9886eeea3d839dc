#pragma once
// Items 0 to count - 1 shared out over threads, each item done by one: the
// next free thread takes the next item. What each item gives must not depend
// on which thread does it; then no result depends on the timing.

#include <atomic>
#include <thread>
#include <vector>

// work(t, item), t from 0 to threads - 1 being the thread (0 is the calling
// one). Where a thread cannot be started, those running do the rest.
template <class Work>
void items_on_threads(int threads, int count, Work&& work) {
  std::atomic<int> next{0};
  const auto share = [&](int t) {
    for (int item = next.fetch_add(1); item < count; item = next.fetch_add(1)) work(t, item);
  };
  std::vector<std::thread> started;
  for (int t = 1; t < threads && t < count; ++t) {
    try {
      started.emplace_back(share, t);
    } catch (...) {
      break;
    }
  }
  share(0);
  for (std::thread& t : started) t.join();
}
