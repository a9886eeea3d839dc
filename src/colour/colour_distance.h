#pragma once
// Weighted squared distance of two linear pixels: the BT.601 luma weights
// scaled by 1000 on the squared channel differences. Every intermediate value
// is an integer below 2^53, so the double result is exact.

#include <cstdint>

#include "colour/colour_weights.h"

inline double colour_distance(const std::int32_t* p, const std::int32_t* c) noexcept {
  const double dr = static_cast<double>(p[0] - c[0]);
  const double dg = static_cast<double>(p[1] - c[1]);
  const double db = static_cast<double>(p[2] - c[2]);
  return ((dg * WEIGHT_GREEN) * dg + (dr * WEIGHT_RED) * dr) + (db * WEIGHT_BLUE) * db;
}

// Bounds that lie above every possible score, so the first candidate tried is
// always accepted: 1000 x 2^32 for one pixel, twice that for a double-wide one.
constexpr double PIXEL_SCORE_BOUND = 4294967296000.0;
constexpr double PAIR_SCORE_BOUND = 8589934592000.0;
