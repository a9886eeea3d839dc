/*
 * Reads the process's own memory figures from /proc and turns one of them into a cap on its
 * address space.
 */
#include "support/process_limits.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

long status_kib(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  const std::size_t length = std::strlen(field);
  char line[256];
  long value = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
  std::fclose(status);
  return value;
}

void limit_address_space(long headroom_kib) {
  const rlim_t limit = static_cast<rlim_t>(status_kib("VmSize") + headroom_kib) * 1024;
  // With the hard limit lowered too, an unprivileged process cannot raise the cap again, so it
  // lasts until exit.
  const rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
}
