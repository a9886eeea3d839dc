#pragma once
// Faults planted in the writer by the tests, so that every failure path (a
// sync that fails after the rename, a write that fails half-way, a signal in
// the middle of a write in place) can be driven on any machine: a table of
// the writer's system calls (writing/writer_system.h) that fails the steps
// planted, put in place while any is.

#include <cstddef>

#include "writing/output_outcome.h"

// The next time step runs (for STEP_WRITE: once after_bytes bytes of the
// file have gone through), it fails with error; with signal_number instead
// (error 0), that signal is raised at that point and the step goes on.
void output_fault_plant(OutputStep step, int error, std::size_t after_bytes = 0, int signal_number = 0) noexcept;
void output_faults_clear() noexcept;

// Runs hook once, just before the old file is opened to be written in place
// (after its name was checked), as another process could act there.
void output_fault_before_open(void (*hook)(void* context), void* context) noexcept;
