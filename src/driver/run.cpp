#include "driver/run.h"

#include <cstdio>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "image/image.h"
#include "screen/colour_search.h"
#include "screen/dither.h"
#include "screen/fast_search.h"
#include "screen/preview.h"
#include "screen/screen_file.h"
#include "screen/screen_image.h"

namespace {
constexpr int ARGUMENT_COUNT = 3;
}

int run_tessera(int argc, char** argv) noexcept {
  if (argc != ARGUMENT_COUNT + 1) return EXIT_FAILURE_STATUS;
  const char* input_base = argv[1];
  const char* preview_base = argv[2];
  const char* screen_path = argv[3];

  ImagePtr input = image_load(input_base);
  if (!input || input->width != PICTURE_WIDTH || input->height != PICTURE_HEIGHT || input->kind != KIND_RGB24)
    return EXIT_FAILURE_STATUS;
  ImagePtr preview = image_new(SCREEN_WIDTH, SCREEN_HEIGHT, KIND_RGB24);
  if (!preview) return EXIT_FAILURE_STATUS;
  ImagePtr preview_copy = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!preview_copy) return EXIT_FAILURE_STATUS;
  ScreenImagePtr screen = screen_image_new();
  if (!screen) return EXIT_FAILURE_STATUS;
  LinearImage linear = linear_image_new();
  if (!linear) return EXIT_FAILURE_STATUS;
  std::unique_ptr<FastSearch> search = fast_search_new();
  if (!search) return EXIT_FAILURE_STATUS;

  std::fprintf(stderr, "Starting ...\n");
  prepare_palette();
  linearise_image(*input, linear);
  fast_search_prepare(*search, linear);
  ErrorRow cur_errors{};
  ErrorRow next_errors{};

  const GlobalColours colours = fast_search_global_colours(*search, *screen, *preview);
  dither_pass(*screen, *preview, linear, cur_errors, next_errors, colours.bck, colours.brd, colours.aux,
              input->height);
  write_preview(*preview, *preview_copy, preview_base);

  preview.reset();
  preview_copy.reset();
  input.reset();
  linear.reset();
  search.reset();

  if (!write_screen_file(*screen, screen_path, colours.bck, colours.brd, colours.aux)) return EXIT_FAILURE_STATUS;
  return EXIT_SUCCESS_STATUS;
}
