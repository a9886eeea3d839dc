/*
 * Helps tests compare and gather progress text and name their parameters. same_progress splits
 * both texts into lines to report the first difference by its number.
 */
#include "support/test_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

testing::AssertionResult same_progress(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = lines_of(expected);
  const std::vector<std::string> a = lines_of(actual);
  // Runs to the longer text, so a missing or surplus line is reported too.
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string want = i < e.size() ? e[i] : "(no line)";
    const std::string got = i < a.size() ? a[i] : "(no line)";
    if (want != got)
      return testing::AssertionFailure()
             << "progress line " << i + 1 << ": expected \"" << want << "\", got \"" << got << "\"";
  }
  // std::getline drops the newline, so "a\n" and "a" give equal lines; only the whole texts
  // differ.
  if (expected != actual) return testing::AssertionFailure() << "progress text differs in its line ends";
  return testing::AssertionSuccess();
}

std::string parameter_name(const char* label) {
  std::string name;
  // std::isalnum needs a non-negative value, hence the cast. "a-b 2" becomes "ab2", so labels that
  // differ only in punctuation collide.
  for (const char* p = label; *p != '\0'; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

void append_line(void* context, const char* line) { static_cast<std::string*>(context)->append(line); }
