#pragma once
// Limits and readings of the test process itself, for tests that check how
// much memory code under test takes or what it does when memory runs out.

// A value from /proc/self/status in kB ("VmHWM", "VmSize"), or -1.
long status_kib(const char* field);

// Caps the address space of the calling process at its present size plus
// headroom, so that an allocation beyond it fails at once instead of paging.
void limit_address_space(long headroom_kib);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SPACE_LIMITS_WORK = false;  // the sanitizer's shadow memory needs it all
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SPACE_LIMITS_WORK = false;
#else
constexpr bool ADDRESS_SPACE_LIMITS_WORK = true;
#endif
#else
constexpr bool ADDRESS_SPACE_LIMITS_WORK = true;
#endif
