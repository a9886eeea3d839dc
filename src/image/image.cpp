/*
 * Creates and releases raster images and answers what each pixel kind implies: its bytes per
 * pixel, magic line and extension. Failures come back as null, zero or an empty optional, never as
 * an exception.
 */
#include "image/image.h"

#include <new>

std::uint32_t bytes_per_pixel(std::int32_t kind) noexcept {
  switch (kind) {
    case KIND_GRAY8: return 1;
    case KIND_RGB24: return 3;
    case KIND_RAW32: return 4;
    default: return 0;
  }
}

ImagePtr image_new(std::uint32_t width, std::uint32_t height, std::int32_t kind) noexcept {
  const std::uint32_t bpp = bytes_per_pixel(kind);
  // Turns away unknown kinds before the cast below, so an Image made here holds a named PixelKind.
  if (bpp == 0) return nullptr;
  // The record is owned before its rows are requested, so the early return below releases it.
  ImagePtr image(new (std::nothrow) Image{width, height, static_cast<PixelKind>(kind), nullptr});
  if (!image) return nullptr;
  image->rows = alloc_rows(height, width, bpp);
  if (image->rows == nullptr) return nullptr;
  return image;
}

void image_free(Image* image) noexcept {
  if (image == nullptr) return;
  // The rows go first, as their pointer is stored in the record.
  free_rows(image->rows);
  delete image;
}

std::optional<std::string> path_concat(std::string_view base, std::string_view suffix) noexcept {
  try {
    std::string path;
    // Reserving the full length leaves one place where memory can run out, before anything is
    // appended.
    path.reserve(base.size() + suffix.size());
    path.append(base).append(suffix);
    return path;
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

const FileKind* file_kind_of(std::int32_t kind) noexcept {
  for (const FileKind& k : FILE_KINDS)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

const char* image_extension(std::int32_t kind) noexcept {
  const FileKind* found = file_kind_of(kind);
  return found != nullptr ? found->extension : nullptr;
}

const char* image_magic(std::int32_t kind) noexcept {
  const FileKind* found = file_kind_of(kind);
  return found != nullptr ? found->magic : nullptr;
}
