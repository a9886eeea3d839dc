#include "colour/palette.h"

// The VIC-20 colours in the chip's colour-number order.
const PaletteRgb palette_rgb = {{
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

PaletteLinear palette_linear{};

void prepare_palette() noexcept {
  for (int n = 0; n < COLOUR_COUNT; ++n)
    for (int c = 0; c < CHANNELS; ++c) palette_linear[n][c] = linearise(palette_rgb[n][c]);
}
