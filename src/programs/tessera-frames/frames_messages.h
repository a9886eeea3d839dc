#pragma once
// tessera-frames' one-line messages: "tessera-frames: FILE: FAULT", names
// shown as quoted_name shows them.

#include "programs/common/program_messages.h"

constexpr const char* FRAMES_PROGRAM = "tessera-frames";
