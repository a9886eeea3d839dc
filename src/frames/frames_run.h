#pragma once

constexpr int FRAMES_EXIT_SUCCESS = 0;
constexpr int FRAMES_EXIT_FAILURE = 1;
constexpr int FRAMES_EXIT_USAGE = 2;

// The whole run of tessera-frames: reads the command line and the frames,
// searches, converts and writes, and gives the exit status.
int run_tessera_frames(int argc, char** argv) noexcept;
