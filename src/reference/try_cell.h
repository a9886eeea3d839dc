#pragma once
// Drawing and scoring one 8 x 8 cell under one colour byte, with the vertical
// error carry of its column strip.

#include <array>
#include <cstdint>

#include "colour/linear_image.h"
#include "core/column_carry.h"
#include "image/image.h"
#include "screen/screen_image.h"

double try_cell(ScreenImage& screen, Image& preview, const LinearImage& picture, ColumnCarry& carry,
                std::int32_t x, std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd,
                int aux) noexcept;
