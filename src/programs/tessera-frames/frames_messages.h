#pragma once
// tessera-frames' one-line messages: "tessera-frames: FILE: FAULT".

#include <string>

#include "writing/output_outcome.h"

constexpr const char* FRAMES_PROGRAM = "tessera-frames";

constexpr int FRAMES_EXIT_SUCCESS = 0;
constexpr int FRAMES_EXIT_FAILURE = 1;
constexpr int FRAMES_EXIT_USAGE = 2;

void print_frames_failure(const std::string& file, const std::string& fault);

// Tells what became of an output: nothing when it was written whole (a
// warning where there is one), the failure when not; whether it was.
bool told_written(const std::string& path, const OutputOutcome& outcome);
