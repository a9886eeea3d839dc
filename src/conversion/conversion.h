#pragma once
// A whole conversion in memory: the picture in; the screen file's bytes, the
// preview's pixels and the progress lines out. tessera runs it between
// reading and writing its files; tessera-frames runs its steps for every
// frame, with the colours its search over the frames chose
// (sequence/frame_drawing.h); the web page runs its steps, with the colour
// search shared out among workers of its own between them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "geometry/screen_geometry.h"
#include "colour/linear_image.h"
#include "dither/dither.h"
#include "image/image.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"
#include "search/colour_choice.h"
#include "search/parallel_search.h"
#include "search/combo_outcome.h"
#include "search/search_ledger.h"
#include "screen/screen_image.h"
#include "progress/progress.h"
#include "screen/screen_file.h"

// An RGB picture of the accepted size, row by row, three bytes a pixel.
constexpr std::size_t PICTURE_BYTES = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT * CHANNELS;  // 190176

struct Conversion {
  GlobalColours colours{};
  ScreenFileBytes screen_file{};
  ImagePtr preview;  // 224 x 283 RGB: the pixels of the preview file
};

// Whether a loaded picture is one the converter takes: 224 x 283 RGB.
bool is_convertible_picture(const Image& input) noexcept;

// Converts a picture that is_convertible_picture accepts, with the colour
// search on threads threads; every count gives the same result. The search
// chooses among the combinations allowed (all unless colours are fixed).
// Empty for any other picture, or when memory runs out; then no progress
// line has been written.
std::optional<Conversion> convert_picture(const Image& input, const ProgressSink& progress, int threads = 1,
                                          const ColourChoice& allowed = ColourChoice{}) noexcept;

// A conversion taken step by step: convert_picture is conversion_steps_new,
// conversion_prepare, a search for the winner, and conversion_finish.
struct ConversionSteps {
  const Image* input;
  Conversion result;
  ScreenImagePtr screen;
  LinearImage linear;
  std::unique_ptr<ParallelSearch> search;  // its lead draws the winner
};

// Everything a conversion of input needs, with the colour search on threads
// threads, so that a conversion that has started cannot fail. Null for a
// picture that is_convertible_picture refuses, or when memory runs out. The
// input must outlive the steps.
std::unique_ptr<ConversionSteps> conversion_steps_new(const Image& input, int threads = 1) noexcept;

// Writes "Starting ..." and prepares the working picture for the search.
void conversion_prepare(ConversionSteps& steps, const ProgressSink& progress) noexcept;

// For a caller that shares the search out itself (the web page's workers):
// the search opened over the combinations allowed, through the ledger's own
// functions, and one combination measured on the steps' own search.
SearchLedger& conversion_open_search(ConversionSteps& steps, const ColourChoice& allowed) noexcept;
ComboOutcome conversion_measure(ConversionSteps& steps, const GlobalColours& combination, double bound) noexcept;

// Draws the search's winner, dithers it with its "Line ..." progress lines
// and encodes it, leaving the results in steps.result. With kept cells (a
// frame of a sequence whose cells did not change), those cells take their
// colour byte and bitmap from steady_screen, drawn with the same colours, and
// the dithering carries on the error they make.
void conversion_finish(ConversionSteps& steps, const GlobalColours& winner, const ProgressSink& progress,
                       const SteadyCells* steady = nullptr, const ScreenImage* steady_screen = nullptr) noexcept;

// The picture held in PICTURE_BYTES bytes, or null when memory runs out.
ImagePtr picture_from_rgb(const std::uint8_t* rgb) noexcept;
