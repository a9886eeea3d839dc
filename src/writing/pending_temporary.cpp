#include "writing/pending_temporary.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Every signal whose default action ends the process and that comes from
// outside (a terminal, kill, a timer, a resource limit, a pipe), but for the
// real-time ones, which are counted at run time.
constexpr int FIXED_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGABRT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int FIXED_COUNT = sizeof FIXED_SIGNALS / sizeof FIXED_SIGNALS[0];

#ifdef SIGRTMIN
int realtime_count() noexcept { return SIGRTMAX - SIGRTMIN + 1; }
#else
int realtime_count() noexcept { return 0; }
#endif

// Far more than any system's real-time signals (Linux has 32 or 33).
constexpr int MAX_SIGNALS = FIXED_COUNT + 64;

// What the handler may touch: descriptors and names in a block obtained
// beforehand, and their count, since it may do no more than unlink the
// files. The block is changed only with the signals held.
struct Pending {
  int folder;
  char name[NAME_MAX + 1];
};
Pending* pending = nullptr;
volatile sig_atomic_t pending_count = 0;
std::size_t pending_capacity = 0;
bool installed[MAX_SIGNALS];

void remove_and_stop(int signal_number) {
  for (sig_atomic_t i = 0; i < pending_count; ++i) unlinkat(pending[i].folder, pending[i].name, 0);
  pending_count = 0;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Held while the handler runs: the signal ends the process by its default
  // action as soon as the handler returns.
  raise(signal_number);
}

sigset_t cleanup_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < cleanup_signal_count(); ++i) sigaddset(&set, cleanup_signal(i));
  return set;
}

}  // namespace

int cleanup_signal_count() noexcept {
  const int count = FIXED_COUNT + realtime_count();
  return count < MAX_SIGNALS ? count : MAX_SIGNALS;
}

int cleanup_signal(int index) noexcept {
#ifdef SIGRTMIN
  if (index >= FIXED_COUNT) return SIGRTMIN + (index - FIXED_COUNT);
#endif
  return FIXED_SIGNALS[index];
}

CleanupSignalsHeld::CleanupSignalsHeld() noexcept {
  const sigset_t held = cleanup_set();
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

namespace {

void install_handlers() noexcept {
  struct sigaction action {};
  action.sa_handler = remove_and_stop;
  action.sa_mask = cleanup_set();
  for (int i = 0; i < cleanup_signal_count(); ++i) {
    installed[i] = false;
    struct sigaction previous {};
    if (sigaction(cleanup_signal(i), nullptr, &previous) != 0) continue;
    const bool at_default = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
    if (at_default) installed[i] = sigaction(cleanup_signal(i), &action, nullptr) == 0;
  }
}

void remove_handlers() noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int i = 0; i < cleanup_signal_count(); ++i)
    if (installed[i]) {
      sigaction(cleanup_signal(i), &default_action, nullptr);
      installed[i] = false;
    }
}

}  // namespace

bool pending_temporary_set(int folder, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof pending[0].name) return false;
  const auto count = static_cast<std::size_t>(pending_count);
  if (count == pending_capacity) {
    // Grown by a new block, the old one kept until the count is over: the
    // handler never sees a block being filled.
    const std::size_t capacity = pending_capacity == 0 ? 4 : 2 * pending_capacity;
    Pending* grown = static_cast<Pending*>(std::malloc(capacity * sizeof(Pending)));
    if (grown == nullptr) return false;
    if (count > 0) std::memcpy(grown, pending, count * sizeof(Pending));
    Pending* old = pending;
    pending = grown;
    pending_capacity = capacity;
    std::free(old);
  }
  pending[count].folder = folder;
  std::memcpy(pending[count].name, name, length + 1);
  pending_count = static_cast<sig_atomic_t>(count + 1);
  if (count == 0) install_handlers();
  return true;
}

void pending_temporary_clear(int folder, const char* name) noexcept {
  const auto count = static_cast<std::size_t>(pending_count);
  for (std::size_t i = 0; i < count; ++i) {
    if (pending[i].folder != folder || std::strcmp(pending[i].name, name) != 0) continue;
    // The last one takes its place, so that the first count stay whole.
    if (i + 1 < count) pending[i] = pending[count - 1];
    pending_count = static_cast<sig_atomic_t>(count - 1);
    break;
  }
  if (pending_count == 0) remove_handlers();
}
