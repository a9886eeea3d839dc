#pragma once
// tessera-frames --expand DELTA OUTPUT_DIR: the screen files a delta file
// holds, written as OUTPUT_DIR/0001.bin onwards (by frame number, from 1,
// with at least four digits), so that a delta can be checked against the
// screen files it was made with.

#include "programs/tessera-frames/frames_options.h"

int expand_delta_run(const FramesOptions& options);
