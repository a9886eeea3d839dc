#pragma once
// The 16 display colours, in 8-bit form for the preview and in linear light
// for every decision.

#include <array>
#include <cstdint>

#include "geometry/screen_geometry.h"

using PaletteRgb = std::array<std::array<std::uint8_t, CHANNELS>, COLOUR_COUNT>;
using PaletteLinear = std::array<std::array<std::int32_t, CHANNELS>, COLOUR_COUNT>;

extern const PaletteRgb palette_rgb;
extern PaletteLinear palette_linear;  // filled by prepare_palette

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

void prepare_palette() noexcept;
