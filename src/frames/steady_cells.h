#pragma once
// Which cells of a frame may keep the previous frame's drawing: those whose
// source pixels changed by at most a threshold. A cell's change is the sum
// over its 64 pixels of the squared change in linear light, weighted as the
// search weighs an error (colour_distance), so a threshold is in the units
// of the search's error lines; 0 keeps only cells that did not change at all.

#include <cstdint>

#include "colour/linear_image.h"
#include "dither/dither.h"

// The change of cell (c, r) between two working pictures.
double cell_change(const LinearImage& previous, const LinearImage& current, int c, int r) noexcept;

// Marks the cells whose change is at most threshold; the count of them.
int steady_cells_find(const LinearImage& previous, const LinearImage& current, std::uint64_t threshold,
                      PlacedCells& steady) noexcept;
