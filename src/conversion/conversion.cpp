/*
 * Turns one picture into a screen file and a preview through separate steps that share one
 * ConversionSteps. The buffers and the search are set up when the steps are made; preparing fills
 * the linear picture and hands it to the search, and finishing draws, dithers and encodes the
 * winner. convert_picture chains these, while a caller running its own search opens the ledger and
 * measures combinations between preparing and finishing.
 */
#include "conversion/conversion.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "dither/dither.h"
#include "search/parallel_search.h"
#include "screen/preview.h"
#include "screen/screen_image.h"

bool is_convertible_picture(const Image& input) noexcept {
  return input.width == PICTURE_WIDTH && input.height == PICTURE_HEIGHT && input.kind == KIND_RGB24;
}

std::unique_ptr<ConversionSteps> conversion_steps_new(const Image& input, int threads) noexcept {
  if (!is_convertible_picture(input)) return nullptr;
  std::unique_ptr<ConversionSteps> steps(new (std::nothrow) ConversionSteps{});
  if (!steps) return nullptr;
  // Only the address is kept; preparing and finishing both read the picture through it later.
  steps->input = &input;
  steps->result.preview = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  steps->screen = screen_image_new();
  steps->linear = linear_image_new();
  steps->search = parallel_search_new(threads);
  // One test covers all four allocations; on failure the unique_ptr frees those that succeeded.
  if (!steps->result.preview || !steps->screen || !steps->linear || !steps->search)
    return nullptr;
  return steps;
}

void conversion_prepare(ConversionSteps& steps, const ProgressSink& progress) noexcept {
  progress_line(progress, "Starting ...\n");
  // Must come first: linear_image_new leaves the rows unfilled, and the search is prepared from
  // them.
  linearise_image(*steps.input, steps.linear);
  parallel_search_prepare(*steps.search, steps.linear);
}

void conversion_finish(ConversionSteps& steps, const GlobalColours& winner, const ProgressSink& progress,
                       const SteadyCells* steady, const ScreenImage* steady_screen) noexcept {
  // Runs before the kept cells are copied, so that their colour bytes replace the ones assigned
  // here.
  fast_assign_cell_colours(*steps.search->lead, *steps.screen, winner);
  if (steady != nullptr && steady_screen != nullptr) {
    // The whole cell, the rows below the picture too, which the dithering
    // leaves as drawn.
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
      for (int r = 0; r < SCREEN_ROWS; ++r) {
        if (!steady->cell[c][r]) continue;
        steps.screen->bytes[colour_offset(c, r)] = steady_screen->bytes[colour_offset(c, r)];
        for (int y = CELL_SIZE * r; y < CELL_SIZE * (r + 1); ++y)
          steps.screen->bytes[bitmap_offset(c, y)] = steady_screen->bytes[bitmap_offset(c, y)];
      }
  } else {
    // With only one of the two given, nothing was copied, so the dithering must not treat any cell
    // as kept.
    steady = nullptr;
  }
  ErrorRow cur_errors{};
  ErrorRow next_errors{};
  // Has to precede the preview and the encoding, which both read the screen's final bytes.
  dither_pass(*steps.screen, steps.linear, cur_errors, next_errors, winner, steps.input->height, progress, steady);
  // The preview is the screen's picture, drawn once from its bytes.
  draw_preview(*steps.screen, winner, *steps.result.preview);
  encode_screen_file(*steps.screen, winner, steps.result.screen_file);
  steps.result.colours = winner;
}

SearchLedger& conversion_open_search(ConversionSteps& steps, const ColourChoice& allowed) noexcept {
  search_ledger_start(*steps.search->ledger, allowed);
  return *steps.search->ledger;
}

ComboOutcome conversion_measure(ConversionSteps& steps, const GlobalColours& c, double bound) noexcept {
  return fast_search_measure(*steps.search->lead, c, bound);
}

std::optional<Conversion> convert_picture(const Image& input, const ProgressSink& progress, int threads,
                                          const ColourChoice& allowed) noexcept {
  std::unique_ptr<ConversionSteps> steps = conversion_steps_new(input, threads);
  if (!steps) return std::nullopt;
  conversion_prepare(*steps, progress);
  const GlobalColours winner = parallel_search_winner(*steps->search, progress, allowed);
  conversion_finish(*steps, winner, progress);
  // Moves the preview out with the result before the steps are destroyed on return.
  return std::move(steps->result);
}

ImagePtr picture_from_rgb(const std::uint8_t* rgb) noexcept {
  ImagePtr picture = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!picture) return nullptr;
  const std::size_t row_bytes = std::size_t{PICTURE_WIDTH} * CHANNELS;
  // Source rows are packed without padding, 672 bytes each: row 282 starts at byte 189504 and ends
  // at 190176, the full PICTURE_BYTES.
  for (int y = 0; y < PICTURE_HEIGHT; ++y) std::memcpy(picture->rows[y], rgb + row_bytes * y, row_bytes);
  return picture;
}
