#pragma once
// Reading a screen file back: the 9,074 bytes that encode_screen_file makes,
// checked against every fixed property of the layout, into a ScreenImage and
// the three screen-wide colours.

#include <cstddef>
#include <cstdint>

#include "file_identity/file_identity.h"
#include "screen/screen_file.h"
#include "screen/screen_image.h"

// What is wrong with a file, in the order the checks run.
enum ScreenFileFault {
  SCREEN_FILE_OK,
  SCREEN_FILE_CANNOT_OPEN,          // system_error says why
  SCREEN_FILE_IS_DIRECTORY,
  SCREEN_FILE_READ_FAILED,          // system_error says why
  SCREEN_FILE_WRONG_SIZE,           // size, size_at_least
  SCREEN_FILE_BAD_AUX_REGISTER,     // value: low nibble of byte 0 is not 0
  SCREEN_FILE_BAD_SCREEN_REGISTER,  // value: bit 3 of byte 1 is clear
  SCREEN_FILE_BAD_COLOUR_BYTE,      // offset, value: the first colour byte above 15
  SCREEN_FILE_NO_MEMORY,
};

// The largest value a colour byte can hold: three bits of character colour
// and the multicolour bit.
constexpr int COLOUR_BYTE_MAX = COLOUR_BYTE_COUNT - 1;
constexpr int SCREEN_REGISTER_NORMAL_BIT = 8;  // bit 3 of byte 1
constexpr int AUX_REGISTER_LOW_MASK = 0x0f;     // the volume nibble, always 0 in a screen file

struct ScreenFileRead {
  ScreenFileFault fault = SCREEN_FILE_OK;
  int system_error = 0;         // errno of a failed open or read
  std::uint64_t size = 0;       // bytes found, for SCREEN_FILE_WRONG_SIZE
  bool size_at_least = false;   // a stream longer than a screen file: size is a lower bound
  std::size_t offset = 0;       // file offset of the faulty byte
  int value = 0;                // the faulty byte
  ScreenImagePtr screen;        // set only when fault is SCREEN_FILE_OK
  int bck = 0;
  int brd = 0;
  int aux = 0;
  FileIdentity source;          // the file that was opened, known once it has been
};

// Checks count bytes as a whole screen file and, when they are one, fills a
// new ScreenImage.
ScreenFileRead screen_file_parse(const std::uint8_t* bytes, std::size_t count) noexcept;

// Reads and checks the file at path. A pipe or a device is read like a file,
// to one byte beyond a screen file at most.
ScreenFileRead screen_file_read(const char* path) noexcept;

// The cell whose colour byte lies at a file offset in the colour section.
constexpr int colour_byte_column(std::size_t offset) noexcept {
  return static_cast<int>((offset - SCREEN_FILE_COLOUR_OFFSET) % SCREEN_COLUMNS);
}
constexpr int colour_byte_cell_row(std::size_t offset) noexcept {
  return static_cast<int>((offset - SCREEN_FILE_COLOUR_OFFSET) / SCREEN_COLUMNS);
}
