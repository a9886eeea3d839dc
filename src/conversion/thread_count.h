#pragma once
// How many threads the colour search runs on.

// The environment variable that sets it.
constexpr const char* THREADS_VARIABLE = "TESSERA_THREADS";

// The count that value asks for: a whole number from 1 to
// MAX_SEARCH_THREADS, in decimal digits only; 0 for anything else, so that
// the caller falls back on the processors it may use.
int parse_thread_count(const char* value) noexcept;

// The number of processors this process may run on, by its affinity and by
// its cgroup's CPU quota, whichever is less (at least 1, at most
// MAX_SEARCH_THREADS).
int usable_processor_count() noexcept;

// TESSERA_THREADS when it holds a valid count, else usable_processor_count.
int search_thread_count() noexcept;
