#pragma once
// Serpentine Floyd-Steinberg error diffusion in linear light over the picture
// lines, with the colour bytes the search chose.

#include <array>
#include <cstdint>

#include "colour/linear_image.h"
#include "core/global_colours.h"
#include "image/image.h"
#include "progress/progress.h"
#include "screen/screen_image.h"

// One entry per pixel column plus a guard entry on each side; sums of
// weight x error in sixteenths of a linear unit.
constexpr int ERROR_ROW_ENTRIES = SCREEN_WIDTH + 2;  // 226
using ErrorRow = std::array<std::array<std::int32_t, CHANNELS>, ERROR_ROW_ENTRIES>;

// Cells whose bitmap is given (kept from an earlier frame of a sequence):
// the pass draws them as their bitmap says and carries on the error they
// really make, so that the cells around them are dithered as ever.
struct SteadyCells {
  bool cell[SCREEN_COLUMNS][SCREEN_ROWS];
};

// steady: the cell row's bitmap is taken as it stands in screen, not chosen.
void dither_cell_row(ScreenImage& screen, const LinearImage& linear, std::int32_t x, std::int32_t y,
                     std::int32_t dir, ErrorRow& cur_errors, ErrorRow& next_errors, const GlobalColours& colours,
                     bool steady = false) noexcept;

void dither_pass(ScreenImage& screen, const LinearImage& linear, ErrorRow& cur_errors,
                 ErrorRow& next_errors, const GlobalColours& colours, std::uint32_t height,
                 const ProgressSink& progress = stderr_progress(), const SteadyCells* steady = nullptr) noexcept;
