#pragma once
// Text helpers shared by tests: comparing progress output line by line, and
// test names made from the labels of table rows.

#include <gtest/gtest.h>

#include <string>

// Equal texts, or the first line where they part.
testing::AssertionResult same_progress(const std::string& expected, const std::string& actual);

// A label's letters and digits, as GoogleTest takes them in a test's name.
std::string parameter_name(const char* label);

// A progress sink's callback that gathers the lines in a std::string.
void append_line(void* context, const char* line);
