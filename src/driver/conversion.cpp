/*
 * Runs a picture through the colour search, dithering and encoding, all in memory. The search
 * settles the three global colours that the dithering and the screen file then share. The error
 * rows, the working preview and the search live only for one call, while the Conversion returned
 * owns the finished preview.
 */
#include "driver/conversion.h"

#include <cstring>
#include <memory>
#include <utility>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "dither/dither.h"
#include "search/parallel_search.h"
#include "screen/preview.h"
#include "screen/screen_image.h"

bool is_convertible_picture(const Image& input) noexcept {
  // The later steps rely on these fixed sizes, so convert_picture repeats this test itself instead
  // of relying on its caller.
  return input.width == PICTURE_WIDTH && input.height == PICTURE_HEIGHT && input.kind == KIND_RGB24;
}

std::optional<Conversion> convert_picture(const Image& input, const ProgressSink& progress,
                                          int threads) noexcept {
  if (!is_convertible_picture(input)) return std::nullopt;
  // Everything the run needs is obtained before the first progress line, so
  // that a conversion that has started cannot fail.
  Conversion result;
  // The working preview has the screen's 288 lines, the one handed out only the picture's 283.
  ImagePtr preview = image_new(SCREEN_WIDTH, SCREEN_HEIGHT, KIND_RGB24);
  if (!preview) return std::nullopt;
  result.preview = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!result.preview) return std::nullopt;
  ScreenImagePtr screen = screen_image_new();
  if (!screen) return std::nullopt;
  LinearImage linear = linear_image_new();
  if (!linear) return std::nullopt;
  std::unique_ptr<ParallelSearch> search = parallel_search_new(threads);
  if (!search) return std::nullopt;

  progress_line(progress, "Starting ...\n");
  // Must come before the dithering, which measures its errors against the linear palette.
  prepare_palette();
  linearise_image(input, linear);
  parallel_search_prepare(*search, linear);
  // Zeroed because the first line has no line above to inherit error from.
  ErrorRow cur_errors{};
  ErrorRow next_errors{};

  const GlobalColours colours = parallel_search_global_colours(*search, *screen, *preview, progress);
  dither_pass(*screen, *preview, linear, cur_errors, next_errors, colours.bck, colours.brd, colours.aux,
              input.height, progress);
  copy_preview(*preview, *result.preview);
  encode_screen_file(*screen, colours.bck, colours.brd, colours.aux, result.screen_file);
  result.colours = colours;
  return result;
}

ImagePtr picture_from_rgb(const std::uint8_t* rgb) noexcept {
  ImagePtr picture = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!picture) return nullptr;
  const std::size_t row_bytes = std::size_t{PICTURE_WIDTH} * CHANNELS;
  // A row is 224 x 3 = 672 bytes, packed without padding, so row 1 starts at byte 672. No length
  // is passed: rgb must point to all 190176 bytes.
  for (int y = 0; y < PICTURE_HEIGHT; ++y) std::memcpy(picture->rows[y], rgb + row_bytes * y, row_bytes);
  return picture;
}
