#pragma once
// The named temporary files outputs are being written into, as the signal
// handlers know them: a signal whose default action would end the process
// removes the files first, then ends the process as it would have. Most
// often there is one; a program that puts many files in place at once (see
// output_file_stage) has one for each until they are.
//
// Only signals at their default action get the handler: one that is ignored
// (nohup, a shell's background job) would not have ended the process, and
// one with a handler of the program's own is the program's to answer. The
// faults a program's own bug raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGTRAP, SIGSYS) are left to the runtime and the sanitizers.

#include <signal.h>

// Holds every signal the handlers take back for a scope, so that the
// temporary file is never there without the handlers knowing of it.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() noexcept;
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

// With the signals held: the file named name in the folder open as folder is
// a temporary one until pending_temporary_clear with the same folder and
// name. The handlers are installed with the first and taken away again when
// none is left. False (and nothing known) when no memory is left for it.
bool pending_temporary_set(int folder, const char* name) noexcept;
void pending_temporary_clear(int folder, const char* name) noexcept;

// The signals the handlers take (for tests: the ones whose default action
// ends the process and that another process may send).
int cleanup_signal_count() noexcept;
int cleanup_signal(int index) noexcept;
