#pragma once
// What tessera-view says: the usage text and the one line of a failure.

#include <cstdio>
#include <string>

#include "screen/screen_file_read.h"
#include "programs/tessera-view/output_result.h"

constexpr int VIEW_EXIT_SUCCESS = 0;
constexpr int VIEW_EXIT_FAILURE = 1;
constexpr int VIEW_EXIT_USAGE = 2;

void print_usage(std::FILE* stream);
void print_version(std::FILE* stream);

// "tessera-view: WHY" and the usage text, for a command line that is wrong.
void print_usage_error(const std::string& why);

// "tessera-view: FILE: FAULT" on standard error.
void print_failure(const std::string& file, const std::string& fault);

// The fault of an output that names the screen file, by whatever name.
constexpr const char* OUTPUT_IS_SCREEN_FILE = "is the screen file itself";

std::string screen_fault_text(const ScreenFileRead& read);
std::string output_fault_text(const OutputResult& result);
