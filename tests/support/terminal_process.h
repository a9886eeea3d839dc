#pragma once
// Runs a program with its standard error on a terminal (a pseudo-terminal
// in raw mode, so that lines end as the program ends them), as a user at a
// shell would.

#include <string>
#include <vector>

#include "support/run_process.h"

// exit_status stays -1 when no pseudo-terminal can be had here.
ProcessResult run_on_terminal(const std::string& program, const std::vector<std::string>& args);
