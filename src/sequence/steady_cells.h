#pragma once
// Which cells of a frame may keep the drawing they have: those whose source
// pixels lie within a threshold of the pixels that drawing was made from. A
// cell's change is the sum over its 64 pixels of the squared change in
// linear light, weighted as the search weighs an error (colour_distance), so
// a threshold is in the units of the search's error lines; 0 keeps only
// cells whose pixels did not change at all.
//
// A kept cell is compared with the frame it was last drawn from, never with
// the frame just before: small changes, each below the threshold, add up
// until the cell is drawn again, so what a cell shows is always within the
// threshold of what it should show.

#include <cstdint>

#include "colour/linear_image.h"
#include "core/global_colours.h"
#include "dither/dither.h"
#include "search/summed_total.h"

// The change of cell (c, r) between two working pictures.
double cell_change(const LinearImage& previous, const LinearImage& current, int c, int r) noexcept;

// Marks the cells whose change from drawn_from is at most threshold; the
// count of them.
int steady_cells_find(const LinearImage& drawn_from, const LinearImage& current, std::uint64_t threshold,
                      SteadyCells& steady) noexcept;

// After a frame is drawn: every cell that was drawn anew (not kept) now
// shows current's pixels.
void steady_cells_drawn(LinearImage& drawn_from, const LinearImage& current, const SteadyCells& steady) noexcept;

// The error of what a screen shows: the sum over the picture's pixels of
// colour_distance between each pixel of linear and the colour drawn there,
// added as integers (the sum passes 2^53, where doubles would round).
SummedTotal drawn_error(const ScreenImage& screen, const LinearImage& linear, const GlobalColours& colours) noexcept;
