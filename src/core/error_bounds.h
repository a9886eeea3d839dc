#pragma once
// Bounds above every error a search can meet: every minimum starts from one,
// so that the first candidate is always taken and ties keep the earlier.

// Above every possible cell error: 128000 x 2^32.
constexpr double CELL_ERROR_BOUND = 549755813888000.0;
// Above every possible screen total: 64512 pixels x 1000 x 2^32.
constexpr double SCREEN_ERROR_BOUND = 277076930199552000.0;
