#include "conversion/thread_count.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

#include "conversion/cpu_quota.h"
#include "search/parallel_search.h"

namespace {

constexpr const char* CGROUP_ROOT = "/sys/fs/cgroup";
constexpr const char* SELF_CGROUP = "/proc/self/cgroup";

}  // namespace

int parse_thread_count(const char* value) noexcept {
  if (value == nullptr || *value == '\0') return 0;
  int count = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    count = count * 10 + (*p - '0');
    // Stops before an overflow: no valid count has this many digits' worth.
    if (count > MAX_SEARCH_THREADS) return 0;
  }
  return count >= 1 ? count : 0;
}

int usable_processor_count() noexcept {
  int count = 0;
#if defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
#endif
  // More processors than a cpu_set_t holds: the call fails, and the count
  // the library knows serves as well, since the cap is far below both.
  if (count < 1) count = static_cast<int>(std::thread::hardware_concurrency());
  // A container's share of the processors, where it has one and it is less.
  const int quota = cgroup_processor_quota(CGROUP_ROOT, SELF_CGROUP);
  if (quota > 0 && (count < 1 || quota < count)) count = quota;
  if (count < 1) count = 1;
  if (count > MAX_SEARCH_THREADS) count = MAX_SEARCH_THREADS;
  return count;
}

int search_thread_count() noexcept {
  const int asked = parse_thread_count(std::getenv(THREADS_VARIABLE));
  return asked > 0 ? asked : usable_processor_count();
}
