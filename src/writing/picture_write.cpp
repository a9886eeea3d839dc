/*
 * Puts a picture into a file as a short text header followed by its rows of bytes, row 0 first.
 * image_save settles the path and opens the output, image_write fills it, and the outcome is read
 * from the file after output_file_finish.
 */
#include "writing/picture_write.h"

#include <cerrno>
#include <cstdio>

#include "writing/output_file.h"

bool image_write(OutputFile& file, const Image& image) noexcept {
  const char* magic = image_magic(image.kind);
  if (magic == nullptr) return false;
  char header[64];
  const int length = std::snprintf(header, sizeof header, "%s\n%u %u\n255\n", magic, image.width, image.height);
  output_file_write(file, header, static_cast<std::size_t>(length));
  // Widened before the product, so that a wide row cannot wrap in 32 bits.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * bytes_per_pixel(image.kind);
  for (std::uint32_t y = 0; y < image.height; ++y) output_file_write(file, image.rows[y], row_bytes);
  return true;
}

OutputOutcome image_save(const Image* image, const char* base) noexcept {
  OutputOutcome nothing;
  nothing.step = STEP_OPEN;
  // Stands for a null argument or a kind without an extension: both return before a file is
  // opened.
  nothing.error = EINVAL;
  if (image == nullptr || base == nullptr) return nothing;
  const char* extension = image_extension(image->kind);
  if (extension == nullptr) return nothing;
  {
    const std::optional<std::string> path = path_concat(base, extension);
    if (!path) {
      nothing.error = ENAMETOOLONG;
      return nothing;
    }
    OutputFile file;
    if (!output_file_open(file, path->c_str())) return file.outcome;
    image_write(file, *image);
    output_file_finish(file);
    return file.outcome;
  }
}
