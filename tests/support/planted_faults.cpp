/*
 * Puts a table of wrappers between the writer and the system's calls; a wrapper acts on a planted
 * fault or hook and otherwise passes the call on. Planting either one installs the table, and
 * clearing disarms them and takes it out again. The state is file-wide, and a fault or hook is
 * dropped before it acts, so it works once.
 */
#include "support/planted_faults.h"

#include <signal.h>

#include <cerrno>

#include "writing/writer_system.h"

namespace {

// The number of faults that can be armed at once; a slot is free again once its fault has fired.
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
  // Disarmed before raise, so a signal handler that reaches the same step does not set it off
  // again.
  f.armed = false;
  if (f.signal_number != 0) {
    raise(f.signal_number);
    // Reached when the signal does not end the process; false lets the real call go ahead.
    return false;
  }
  errno = f.error;
  return true;
}


bool output_fault_hits(OutputStep step) noexcept {
  // Two faults planted for one step hit two successive calls, in slot order.
  for (Fault& f : faults)
    if (f.armed && f.step == step) return fire(f);
  return false;
}

bool output_fault_hits_write(std::size_t at, std::size_t& count) noexcept {
  for (Fault& f : faults) {
    // With after_bytes 100, a write of 50 at 50 ends at 100 and passes untouched.
    if (!f.armed || f.step != STEP_WRITE || at + count <= f.after_bytes) continue;
    if (at < f.after_bytes) {
      // With after_bytes 100, a write of 50 at 80 is cut to 20; the fault stays armed for the
      // write that goes on at 100.
      count = f.after_bytes - at;  // the part before the fault goes through first
      return false;
    }
    return fire(f);
  }
  return false;
}

// The writer's calls, each failing where a fault of its step is planted.
const WriterSystem& real() noexcept { return system_writer_system(); }

ssize_t faulty_write(int fd, const void* bytes, std::size_t count, std::size_t at) {
  std::size_t chunk = count;
  if (output_fault_hits_write(at, chunk)) return -1;
  return real().write(fd, bytes, chunk, at);
}

ssize_t faulty_pwrite(int fd, const void* bytes, std::size_t count, off_t at) {
  std::size_t chunk = count;
  if (output_fault_hits_write(static_cast<std::size_t>(at), chunk)) return -1;
  return real().pwrite(fd, bytes, chunk, at);
}

int faulty_sync_file(int fd) { return output_fault_hits(STEP_SYNC) ? -1 : real().sync_file(fd); }

int faulty_sync_folder(int fd) { return output_fault_hits(STEP_SYNC_FOLDER) ? -1 : real().sync_folder(fd); }

bool faulty_within_size_limit(std::size_t bytes) {
  return !output_fault_hits(STEP_LIMIT) && real().within_size_limit(bytes);
}

int faulty_reserve(int fd, off_t length) { return output_fault_hits(STEP_RESERVE) ? -1 : real().reserve(fd, length); }

int faulty_linkat(int old_folder, const char* old_name, int new_folder, const char* new_name, int flags) {
  return output_fault_hits(STEP_LINK) ? -1 : real().linkat(old_folder, old_name, new_folder, new_name, flags);
}

int faulty_renameat(int old_folder, const char* old_name, int new_folder, const char* new_name) {
  return output_fault_hits(STEP_RENAME) ? -1 : real().renameat(old_folder, old_name, new_folder, new_name);
}

// The hook runs once, just before the old file is opened, as another process
// could act there.
int faulty_open_old(int folder, const char* name, int flags) {
  void (*hook)(void*) = open_hook;
  // Cleared before the call, so a hook that sets another hook leaves it in place for the next
  // open.
  open_hook = nullptr;
  if (hook != nullptr) hook(open_hook_context);
  return real().open_old(folder, name, flags);
}

// The entries go by position and must keep the order of WriterSystem's members.
constexpr WriterSystem FAULTY = {
    faulty_write,   faulty_pwrite, faulty_sync_file, faulty_sync_folder, faulty_within_size_limit,
    faulty_reserve, faulty_linkat, faulty_renameat,  faulty_open_old,
};

}  // namespace

void output_fault_plant(OutputStep step, int error, std::size_t after_bytes, int signal_number) noexcept {
  writer_system_replace(&FAULTY);
  for (Fault& f : faults)
    if (!f.armed) {
      f = {true, step, error, after_bytes, signal_number};
      return;
    }
}

void output_faults_clear() noexcept {
  for (Fault& f : faults) f.armed = false;
  open_hook = nullptr;
  writer_system_replace(nullptr);
}

void output_fault_before_open(void (*hook)(void* context), void* context) noexcept {
  writer_system_replace(&FAULTY);
  open_hook = hook;
  open_hook_context = context;
}
