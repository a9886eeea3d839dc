// tessera-frames: converts a sequence of pictures with one set of screen
// colours for them all. Usage: tessera-frames [options] OUTPUT_DIR FRAME...

#include "programs/common/program_main.h"
#include "programs/tessera-frames/frames_messages.h"
#include "programs/tessera-frames/frames_run.h"

int main(int argc, char** argv) { return program_main(FRAMES_PROGRAM, run_tessera_frames, argc, argv, true); }
