#pragma once
// Header lines of the raster files: at most 79 characters and the NUL.

#include <cstdio>

#include "reading/file_owner.h"

constexpr int HEADER_LINE_CAPACITY = 80;
constexpr int HEADER_LINE_MAX_CHARS = HEADER_LINE_CAPACITY - 1;

// Reads one line into buffer as a NUL-terminated string. The LF is consumed and
// not stored; a longer line is delivered in pieces of 79 characters. Gives the
// number of characters stored, which differs from strlen when the line holds a
// NUL byte.
int read_header_line(std::FILE* stream, char (&buffer)[HEADER_LINE_CAPACITY]) noexcept;

// Scans width and height as "%u %u" does for plain unsigned numbers, but
// refuses a minus sign and numbers beyond 32 bits instead of wrapping them.
bool scan_size_line(const char* line, unsigned& width, unsigned& height) noexcept;

// A stream on base + extension whose first line is exactly magic, positioned
// at the start of the second line, or null.
FileOwner open_with_magic(const char* base, const char* extension, const char* magic) noexcept;
