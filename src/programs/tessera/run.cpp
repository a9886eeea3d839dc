#include "programs/tessera/run.h"

#include <cstdio>
#include <string>

#include "conversion/conversion.h"
#include "conversion/thread_count.h"
#include "image/image.h"
#include "file_identity/file_identity.h"
#include "file_identity/same_output.h"
#include "screen/screen_file.h"

namespace {

constexpr int ARGUMENT_COUNT = 3;

// Whether an output names the file that was read, by whatever name: writing
// it would replace the picture with a result of it.
bool names_input(const char* output, const FileIdentity& input) noexcept {
  return same_file(file_identity_at(output), input);
}

// tessera prints no message of its own but where a file was lost or may not
// last: a file left empty, or a replacement whose folder was not synced.
void warn_of(const OutputOutcome& outcome, const char* path) noexcept try {
  const std::string warning = output_warning_text(outcome);
  if (!warning.empty()) std::fprintf(stderr, "tessera: %s: %s\n", path, warning.c_str());
} catch (...) {
}

}  // namespace

int run_tessera(int argc, char** argv) noexcept {
  if (argc != ARGUMENT_COUNT + 1) return EXIT_FAILURE_STATUS;
  const char* input_base = argv[1];
  const char* preview_base = argv[2];
  const char* screen_path = argv[3];

  FileIdentity input_file;
  ImagePtr input = image_load(input_base, &input_file);
  if (!input || !is_convertible_picture(*input)) return EXIT_FAILURE_STATUS;
  // Before any work: neither output may be the picture itself. The preview is
  // an RGB picture, saved as PREVIEW_BASE.ppm.
  const std::optional<std::string> preview_path = path_concat(preview_base, image_extension(KIND_RGB24));
  if (!preview_path) return EXIT_FAILURE_STATUS;
  if (names_input(preview_path->c_str(), input_file) || names_input(screen_path, input_file))
    return EXIT_FAILURE_STATUS;
  // Nor may the two outputs be one file: the screen file would bury the
  // preview.
  if (outputs_are_one_file(preview_path->c_str(), screen_path)) return EXIT_FAILURE_STATUS;
  std::optional<Conversion> conversion = convert_picture(*input, stderr_progress(), search_thread_count());
  if (!conversion) return EXIT_FAILURE_STATUS;

  // The preview is complete before the screen file is opened, and a preview
  // that cannot be written is passed over.
  warn_of(image_save(conversion->preview.get(), preview_base), preview_path->c_str());
  conversion->preview.reset();
  input.reset();

  const OutputOutcome screen = write_screen_bytes(conversion->screen_file, screen_path);
  warn_of(screen, screen_path);
  return output_written(screen) ? EXIT_SUCCESS_STATUS : EXIT_FAILURE_STATUS;
}
