// tessera: converts a 224 x 283 P6 picture into a VIC-20 character-mode
// screen. Usage: tessera INPUT_BASE PREVIEW_BASE SCREEN_FILE

#include <unistd.h>

#include "programs/common/program_main.h"
#include "programs/tessera/run.h"

int main(int argc, char** argv) {
  // A failure, out of memory too, is told only on a terminal.
  return program_main("tessera", run_and_tell, argc, argv, isatty(STDERR_FILENO) == 1);
}
