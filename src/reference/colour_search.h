#pragma once
// Per-cell colour assignment under one combination of the screen-wide colours,
// and the exhaustive search over all 2,048 combinations.

#include "colour/linear_image.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "image/image.h"
#include "progress/progress.h"
#include "screen/screen_image.h"
#include "search/colour_choice.h"

double assign_cell_colours(ScreenImage& screen, Image& preview, const LinearImage& picture, int bck, int brd,
                           int aux) noexcept;

// Prints a progress line on each improvement; on return screen and preview
// hold the winner's drawing. Only the combinations allowed are tried, in the
// same order and by the same rules.
GlobalColours search_global_colours(ScreenImage& screen, Image& preview, const LinearImage& picture,
                                    const ProgressSink& progress = stderr_progress(),
                                    const ColourChoice& allowed = ColourChoice{}) noexcept;

