#pragma once
// Faults planted in the writer by the tests, so that every failure path (a
// sync that fails after the rename, a write that fails half-way, a signal in
// the middle of a write in place) can be driven on any machine. Nothing is
// planted unless a test does so.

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
void output_fault_run_before_open() noexcept;

// The writer's side: whether the step fails now (errno is then set). For a
// write of count bytes from offset at, count may be cut to what may pass.
bool output_fault_hits(OutputStep step) noexcept;
bool output_fault_hits_write(std::size_t at, std::size_t& count) noexcept;
