#include "writing/output_faults.h"

#include <signal.h>

#include <cerrno>

namespace {

constexpr int MAX_FAULTS = 4;

struct Fault {
  bool armed;
  OutputStep step;
  int error;
  std::size_t after_bytes;
  int signal_number;
};

Fault faults[MAX_FAULTS];
void (*open_hook)(void*) = nullptr;
void* open_hook_context = nullptr;

// Fires fault f: raises its signal and goes on, or fails with its error.
bool fire(Fault& f) noexcept {
  f.armed = false;
  if (f.signal_number != 0) {
    raise(f.signal_number);
    return false;
  }
  errno = f.error;
  return true;
}

}  // namespace

void output_fault_plant(OutputStep step, int error, std::size_t after_bytes, int signal_number) noexcept {
  for (Fault& f : faults)
    if (!f.armed) {
      f = {true, step, error, after_bytes, signal_number};
      return;
    }
}

void output_faults_clear() noexcept {
  for (Fault& f : faults) f.armed = false;
  open_hook = nullptr;
}

void output_fault_before_open(void (*hook)(void* context), void* context) noexcept {
  open_hook = hook;
  open_hook_context = context;
}

void output_fault_run_before_open() noexcept {
  void (*hook)(void*) = open_hook;
  open_hook = nullptr;
  if (hook != nullptr) hook(open_hook_context);
}

bool output_fault_hits(OutputStep step) noexcept {
  for (Fault& f : faults)
    if (f.armed && f.step == step) return fire(f);
  return false;
}

bool output_fault_hits_write(std::size_t at, std::size_t& count) noexcept {
  for (Fault& f : faults) {
    if (!f.armed || f.step != STEP_WRITE || at + count <= f.after_bytes) continue;
    if (at < f.after_bytes) {
      count = f.after_bytes - at;  // the part before the fault goes through first
      return false;
    }
    return fire(f);
  }
  return false;
}
