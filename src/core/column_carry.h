#pragma once

#include <array>
#include <cstdint>

#include "geometry/screen_geometry.h"

// Error carried down each of the 8 pixel columns of a strip, R, G, B.
using ColumnCarry = std::array<std::array<std::int32_t, CHANNELS>, CELL_SIZE>;
