/*
 * Formats the lines sent to standard error, with report_written choosing between an output's
 * failure and its warning. The print functions write names as they are given, so a caller quotes
 * them with quoted_name first.
 */
#include "programs/common/program_messages.h"

#include <cstdio>
#include <cstring>

void print_program_failure(const char* program, const std::string& file, const std::string& fault) {
  std::fprintf(stderr, "%s: %s: %s\n", program, file.c_str(), fault.c_str());
}

void print_program_line(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

std::string quoted_name(const std::string& name) {
  // An empty name counts as not plain and comes out as $''.
  bool plain = !name.empty();
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) plain = false;
  if (plain) return name;
  std::string out = "$'";
  for (const char c : name) {
    // Unsigned, because a UTF-8 byte such as 0xc3 can be negative as a char and would pass for a
    // control character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\'') out += "\\'";
    else if (c == '\\') out += "\\\\";
    else if (u < 0x20 || u == 0x7f) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      // High half first: byte 0x1b gives \x1b.
      out += HEX[u >> 4];
      out += HEX[u & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool report_written(const char* program, const std::string& shown, const OutputOutcome& outcome,
                    const std::string& failure_text) {
  if (!output_written(outcome)) {
    print_program_failure(program, shown, failure_text.empty() ? output_failure_text(outcome) : failure_text);
    return false;
  }
  const std::string warning = output_warning_text(outcome);
  // A warning leaves the result true.
  if (!warning.empty()) print_program_failure(program, shown, warning);
  return true;
}
