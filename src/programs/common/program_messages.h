#pragma once
// What the programs say, one line each on standard error, and their exit
// statuses. tessera-view and tessera-frames end 0 when all was written, 1
// for a failure, 2 for a wrong command line; tessera knows only 0 and 1.

#include <string>

#include "core/system_text.h"
#include "writing/output_outcome.h"

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// "PROGRAM: FILE: FAULT".
void print_program_failure(const char* program, const std::string& file, const std::string& fault);

// "PROGRAM: TEXT".
void print_program_line(const char* program, const std::string& text);

// A name as a message shows it: as it stands, or, when it holds a byte that
// would break the line (a control character) or is empty, quoted as the
// shell's $'...' form.
std::string quoted_name(const std::string& name);

// Tells what became of an output under the name shown: its warning, if any,
// when it was written whole, else its failure (failure_text, or the
// outcome's own words when that is empty); whether it was written.
bool report_written(const char* program, const std::string& shown, const OutputOutcome& outcome,
                    const std::string& failure_text = {});
