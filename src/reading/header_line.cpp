#include "reading/header_line.h"

#include <cstdint>

int read_header_line(std::FILE* stream, char (&buffer)[HEADER_LINE_CAPACITY]) noexcept {
  int stored = 0;
  while (stored < HEADER_LINE_MAX_CHARS) {
    const int ch = std::getc(stream);
    if (ch == EOF || ch == '\n') break;
    buffer[stored++] = static_cast<char>(ch);
  }
  if (stored == HEADER_LINE_MAX_CHARS) {
    // A line of exactly 79 characters keeps its LF; a longer one goes on as
    // the next line.
    const int ch = std::getc(stream);
    if (ch != EOF && ch != '\n') std::ungetc(ch, stream);
  }
  buffer[stored] = '\0';
  return stored;
}

namespace {

// The white space that scanf skips in the C locale.
bool is_scan_space(char ch) noexcept {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// One "%u" conversion: white space, an optional '+', decimal digits. Advances
// cursor past the number; refuses '-' and values beyond 32 bits.
bool scan_unsigned(const char*& cursor, unsigned& value) noexcept {
  const char* p = cursor;
  while (is_scan_space(*p)) ++p;
  if (*p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  std::uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<std::uint64_t>(*p - '0');
    if (number > UINT32_MAX) return false;
  }
  value = static_cast<unsigned>(number);
  cursor = p;
  return true;
}

}  // namespace

bool scan_size_line(const char* line, unsigned& width, unsigned& height) noexcept {
  const char* cursor = line;
  unsigned w = 0;
  unsigned h = 0;
  if (!scan_unsigned(cursor, w)) return false;
  if (!scan_unsigned(cursor, h)) return false;  // the blank of "%u %u" is covered by the skip
  width = w;
  height = h;
  return true;
}
