#pragma once
// The 16 display colours, in 8-bit form for the preview and in linear light
// for every decision.

#include <array>
#include <cstdint>

#include "geometry/screen_geometry.h"

using PaletteRgb = std::array<std::array<std::uint8_t, CHANNELS>, COLOUR_COUNT>;
using PaletteLinear = std::array<std::array<std::int32_t, CHANNELS>, COLOUR_COUNT>;

constexpr std::int32_t LINEAR_MAX = 65535;

// Square law: the integer nearest to v * v * 257 / 255.
constexpr std::int32_t linearise(int v) noexcept {
  double t = static_cast<double>(v);
  double x = t;
  t = t * 257;
  t = t * x;
  t = t / 255;
  t = t + 0.5;
  return static_cast<std::int32_t>(t);
}

// The VIC-20 colours in the chip's colour-number order.
inline constexpr PaletteRgb palette_rgb = {{
    {0, 0, 0},        // black
    {255, 255, 255},  // white
    {182, 31, 33},    // red
    {77, 240, 255},   // cyan
    {180, 63, 255},   // purple
    {68, 226, 55},    // green
    {26, 52, 255},    // blue
    {220, 215, 27},   // yellow
    {202, 84, 0},     // orange
    {233, 176, 114},  // light orange
    {231, 146, 147},  // pink
    {154, 247, 253},  // light cyan
    {224, 159, 255},  // light purple
    {143, 228, 147},  // light green
    {130, 144, 255},  // light blue
    {229, 222, 133},  // light yellow
}};

constexpr PaletteLinear linearise_palette(const PaletteRgb& rgb) noexcept {
  PaletteLinear linear{};
  for (int n = 0; n < COLOUR_COUNT; ++n)
    for (int c = 0; c < CHANNELS; ++c) linear[n][c] = linearise(rgb[n][c]);
  return linear;
}

// Computed by the compiler: a constant that every conversion, on any thread,
// reads and none writes.
inline constexpr PaletteLinear palette_linear = linearise_palette(palette_rgb);
