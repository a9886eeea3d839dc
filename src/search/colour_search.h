#pragma once
// Per-cell colour assignment under one combination of the screen-wide colours,
// and the exhaustive search over all 2,048 combinations.

#include "colour/linear_image.h"
#include "image/image.h"
#include "progress/progress.h"
#include "screen/screen_image.h"
#include "search/colour_choice.h"

struct GlobalColours {
  int bck;
  int brd;
  int aux;
};

// Above every possible cell error: 128000 x 2^32.
constexpr double CELL_ERROR_BOUND = 549755813888000.0;
// Above every possible screen total: 64512 pixels x 1000 x 2^32.
constexpr double SCREEN_ERROR_BOUND = 277076930199552000.0;

double assign_cell_colours(ScreenImage& screen, Image& preview, const LinearImage& picture, int bck, int brd,
                           int aux) noexcept;

// Prints a progress line on each improvement; on return screen and preview
// hold the winner's drawing. Only the combinations allowed are tried, in the
// same order and by the same rules.
GlobalColours search_global_colours(ScreenImage& screen, Image& preview, const LinearImage& picture,
                                    const ProgressSink& progress = stderr_progress(),
                                    const ColourChoice& allowed = ColourChoice{}) noexcept;

// The progress line of one improvement.
void print_search_progress(const ProgressSink& progress, int bck, int brd, int aux, double error) noexcept;
