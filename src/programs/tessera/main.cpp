// tessera: converts a 224 x 283 P6 picture into a VIC-20 character-mode
// screen. Usage: tessera INPUT_BASE PREVIEW_BASE SCREEN_FILE

#include <signal.h>

#include "programs/tessera/run.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write then fails with EFBIG instead of the signal
  // ending the process: a preview too large is passed over, as any preview
  // that cannot be written, and a screen file too large is a failed run.
  signal(SIGXFSZ, SIG_IGN);
  try {
    return run_tessera(argc, argv);
  } catch (...) {
    // Nothing below throws; this only keeps a message of the runtime's own
    // from ever reaching the user.
    return EXIT_FAILURE_STATUS;
  }
}
