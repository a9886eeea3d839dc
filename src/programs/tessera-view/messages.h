#pragma once
// What tessera-view says: the usage text and the one line of a failure.

#include <cstdio>
#include <string>

#include "screen/screen_file_read.h"
#include "programs/tessera-view/output_result.h"

constexpr const char* VIEW_PROGRAM = "tessera-view";

void print_usage(std::FILE* stream);
void print_version(std::FILE* stream);

// "tessera-view: WHY" and the usage text, for a command line that is wrong.
void print_usage_error(const std::string& why);

// The fault of an output that names the screen file, by whatever name.
constexpr const char* OUTPUT_IS_SCREEN_FILE = "is the screen file itself";

std::string screen_fault_text(const ScreenFileRead& read);
std::string output_fault_text(const OutputResult& result);
