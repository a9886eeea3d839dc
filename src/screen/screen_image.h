#pragma once
// The screen: 28 column strips of 324 bytes, each 288 bitmap bytes (one per
// pixel row) followed by 36 colour bytes (one per cell row).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/global_colours.h"
#include "image/image.h"
#include "geometry/screen_geometry.h"

constexpr int STRIP_BYTES = SCREEN_HEIGHT + SCREEN_ROWS;           // 324
constexpr int SCREEN_IMAGE_BYTES = SCREEN_COLUMNS * STRIP_BYTES;   // 9072

constexpr std::uint8_t MULTICOLOUR_BIT = 8;    // bit 3 of a colour byte
constexpr std::uint8_t CHARACTER_COLOUR_MASK = 7;
constexpr int COLOUR_BYTE_COUNT = 16;

// Multicolour codes of the candidates bck, character colour, brd, aux: the
// character colour (index 1) is code 10, brd (index 2) code 01.
constexpr std::uint8_t MULTICOLOUR_CODE[4] = {0b00, 0b10, 0b01, 0b11};

struct ScreenImage {
  std::uint8_t bytes[SCREEN_IMAGE_BYTES];  // left uncleared: every byte is drawn before it is read
};
using ScreenImagePtr = std::unique_ptr<ScreenImage>;

ScreenImagePtr screen_image_new() noexcept;

constexpr std::size_t bitmap_offset(int column, int pixel_row) noexcept {
  return static_cast<std::size_t>(STRIP_BYTES * column + pixel_row);
}
constexpr std::size_t colour_offset(int column, int cell_row) noexcept {
  return static_cast<std::size_t>(STRIP_BYTES * column + SCREEN_HEIGHT + cell_row);
}

// The colour number that the bytes give screen pixel (x, y).
int decode_screen_pixel(const ScreenImage& screen, int x, int y, const GlobalColours& colours) noexcept;

// Stores palette_rgb[colour] in pixel (x, y) of an RGB image.
void set_preview_pixel(Image& preview, int x, int y, int colour) noexcept;
