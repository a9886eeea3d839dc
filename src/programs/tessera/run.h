#pragma once

constexpr int EXIT_SUCCESS_STATUS = 0;
constexpr int EXIT_FAILURE_STATUS = 1;

// The whole run: checks the arguments, converts, writes both files, and gives
// the exit status. Prints only the progress lines.
int run_tessera(int argc, char** argv) noexcept;
