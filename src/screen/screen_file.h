#pragma once

#include <array>
#include <cstdint>

#include "core/global_colours.h"
#include "writing/output_outcome.h"
#include "screen/screen_image.h"

// Screen file layout: two register bytes, the bitmap column by column, the
// colour bytes cell row by cell row.
constexpr int SCREEN_FILE_BYTES = 2 + SCREEN_COLUMNS * SCREEN_HEIGHT + SCREEN_COLUMNS * SCREEN_ROWS;  // 9074
constexpr int SCREEN_FILE_BITMAP_OFFSET = 2;
constexpr int SCREEN_FILE_COLOUR_OFFSET = SCREEN_FILE_BITMAP_OFFSET + SCREEN_COLUMNS * SCREEN_HEIGHT;  // 8066

using ScreenFileBytes = std::array<std::uint8_t, SCREEN_FILE_BYTES>;

// The auxiliary colour register: aux in the high nibble.
constexpr unsigned char aux_register_byte(int aux) noexcept { return static_cast<unsigned char>(aux << 4); }
// The screen and border register: bck high, bit 3 set for normal display, brd low.
constexpr unsigned char screen_register_byte(int bck, int brd) noexcept {
  return static_cast<unsigned char>((bck << 4) + 8 + brd);
}

// The screen file's bytes, in file order.
void encode_screen_file(const ScreenImage& screen, const GlobalColours& colours, ScreenFileBytes& bytes) noexcept;

// What became of the file (see output_file.h): on failure what was at path
// before stays as it was.
OutputOutcome write_screen_bytes(const ScreenFileBytes& bytes, const char* path) noexcept;
