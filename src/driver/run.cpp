#include "driver/run.h"

#include "driver/conversion.h"
#include "driver/thread_count.h"
#include "image/image.h"
#include "screen/screen_file.h"

namespace {
constexpr int ARGUMENT_COUNT = 3;
}

int run_tessera(int argc, char** argv) noexcept {
  if (argc != ARGUMENT_COUNT + 1) return EXIT_FAILURE_STATUS;
  const char* input_base = argv[1];
  const char* preview_base = argv[2];
  const char* screen_path = argv[3];

  ImagePtr input = image_load(input_base);
  if (!input || !is_convertible_picture(*input)) return EXIT_FAILURE_STATUS;
  std::optional<Conversion> conversion = convert_picture(*input, stderr_progress(), search_thread_count());
  if (!conversion) return EXIT_FAILURE_STATUS;

  // The preview is complete before the screen file is opened, and a preview
  // that cannot be written is passed over.
  image_save(conversion->preview.get(), preview_base);
  conversion->preview.reset();
  input.reset();

  if (!write_screen_bytes(conversion->screen_file, screen_path)) return EXIT_FAILURE_STATUS;
  return EXIT_SUCCESS_STATUS;
}
