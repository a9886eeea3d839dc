// tessera-frames: converts a sequence of pictures with one set of screen
// colours for them all. Usage: tessera-frames [options] OUTPUT_DIR FRAME...

#include <signal.h>

#include "programs/tessera-frames/frames_run.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write fails with EFBIG, which is told, rather
  // than the signal ending the run.
  signal(SIGXFSZ, SIG_IGN);
  return run_tessera_frames(argc, argv);
}
