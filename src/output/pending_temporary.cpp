#include "output/pending_temporary.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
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

// What the handler may touch: a descriptor, a name in a static buffer and a
// flag, since it may do no more than unlink the file.
volatile sig_atomic_t pending = 0;
int pending_folder = -1;
char pending_name[NAME_MAX + 1];
bool installed[MAX_SIGNALS];

void remove_and_stop(int signal_number) {
  if (pending != 0) unlinkat(pending_folder, pending_name, 0);
  pending = 0;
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

void pending_temporary_set(int folder, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length >= sizeof pending_name) return;
  std::memcpy(pending_name, name, length + 1);
  pending_folder = folder;
  pending = 1;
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

void pending_temporary_clear() noexcept {
  pending = 0;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int i = 0; i < cleanup_signal_count(); ++i)
    if (installed[i]) {
      sigaction(cleanup_signal(i), &default_action, nullptr);
      installed[i] = false;
    }
}
