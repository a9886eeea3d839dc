/*
 * Wraps a program's run function so that whatever it throws becomes a failure status.
 */
#include "programs/common/program_main.h"

#include <signal.h>

#include <cstdio>
#include <new>

#include "programs/common/program_messages.h"

int program_main(const char* program, int (*run)(int argc, char** argv), int argc, char** argv,
                 bool tell) noexcept {
  // Set before run, so that it holds for the writes run makes.
  signal(SIGXFSZ, SIG_IGN);
  // No allocation in the messages: memory may just have run out.
  try {
    // A status that run returns is passed on unchanged.
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    if (tell) std::fprintf(stderr, "%s: out of memory\n", program);
  } catch (...) {
    if (tell) std::fprintf(stderr, "%s: unexpected failure\n", program);
  }
  return EXIT_FAILED;
}
