#pragma once

#include "programs/tessera-frames/frames_messages.h"

// The whole run of tessera-frames: reads the command line and the frames,
// searches, converts and writes, and gives the exit status.
int run_tessera_frames(int argc, char** argv);
