#pragma once
// The working picture in linear light: 288 rows of 224 R, G, B values, the
// rows below the 283-row picture black.

#include <cstdint>

#include "image/image.h"
#include "image/row_array.h"
#include "geometry/screen_geometry.h"

constexpr int LINEAR_ROW_VALUES = SCREEN_WIDTH * CHANNELS;  // 672

using LinearImage = RowArrayOwner<std::int32_t>;

// 288 rows allocated, not filled, or null.
LinearImage linear_image_new() noexcept;

// Fills rows 0-282 from a 224 x 283 RGB picture and clears rows 283-287.
void linearise_image(const Image& input, LinearImage& linear) noexcept;
