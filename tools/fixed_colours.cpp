// fixed_colours: converts a picture as tessera does, but with some of the
// screen colours fixed, as the web page lets its user fix them, so that the
// page's files can be checked against the converter's own. A test helper; it
// is not installed.
//
//   fixed_colours INPUT.ppm BCK BRD AUX PREVIEW.ppm SCREEN.bin
//
// BCK, BRD and AUX are colour numbers, or - for one the search chooses.
// Writes the progress lines to standard error as tessera does.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "conversion/conversion.h"
#include "image/image.h"
#include "reading/picture_read.h"
#include "screen/screen_file.h"
#include "writing/picture_write.h"

namespace {

constexpr int USAGE_STATUS = 2;
constexpr int FAILURE_STATUS = 1;

bool colour_argument(const char* text, int& colour) {
  if (std::strcmp(text, "-") == 0) {
    colour = ANY_COLOUR;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 15) return false;
  colour = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ColourChoice fixed;
  if (argc != 7 || !colour_argument(argv[2], fixed.bck) || !colour_argument(argv[3], fixed.brd) ||
      !colour_argument(argv[4], fixed.aux) || !colour_choice_valid(fixed)) {
    std::fprintf(stderr, "usage: fixed_colours INPUT.ppm BCK BRD AUX PREVIEW.ppm SCREEN.bin (a colour or -)\n");
    return USAGE_STATUS;
  }
  std::string input_base = argv[1];
  const std::string extension = ".ppm";
  if (input_base.size() <= extension.size() || input_base.compare(input_base.size() - extension.size(), extension.size(), extension) != 0) {
    std::fprintf(stderr, "fixed_colours: %s: not a .ppm file\n", argv[1]);
    return USAGE_STATUS;
  }
  input_base.resize(input_base.size() - extension.size());
  ImagePtr input = image_load(input_base.c_str());
  if (!input || !is_convertible_picture(*input)) {
    std::fprintf(stderr, "fixed_colours: %s: not a 224 x 283 P6 picture\n", argv[1]);
    return FAILURE_STATUS;
  }
  std::optional<Conversion> conversion = convert_picture(*input, stderr_progress(), 1, fixed);
  if (!conversion) {
    std::fprintf(stderr, "fixed_colours: out of memory\n");
    return FAILURE_STATUS;
  }
  std::string preview_base = argv[5];
  if (preview_base.size() > extension.size() &&
      preview_base.compare(preview_base.size() - extension.size(), extension.size(), extension) == 0)
    preview_base.resize(preview_base.size() - extension.size());
  image_save(conversion->preview.get(), preview_base.c_str());
  const OutputOutcome written = write_screen_bytes(conversion->screen_file, argv[6]);
  if (!output_written(written)) {
    std::fprintf(stderr, "fixed_colours: %s: %s\n", argv[6], output_failure_text(written).c_str());
    return FAILURE_STATUS;
  }
  return 0;
}
