#pragma once
// The in-memory raster record, and the three kinds of raster file the program
// knows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/row_array.h"

enum PixelKind : std::int32_t {
  KIND_GRAY8 = 4,   // P5, ".pgm", one grey byte a pixel
  KIND_RAW32 = 6,   // P7, ".pfm", four bytes a pixel moved as they stand
  KIND_RGB24 = 17,  // P6, ".ppm", red, green, blue
};

struct Image {
  std::uint32_t width;
  std::uint32_t height;
  PixelKind kind;
  RowArray rows;  // owned; released by image_free
};

void image_free(Image* image) noexcept;

struct ImageDeleter {
  void operator()(Image* image) const noexcept { image_free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// Bytes per pixel of a known kind, 0 for any other value.
std::uint32_t bytes_per_pixel(std::int32_t kind) noexcept;

// A new image with uncleared rows, or null (unknown kind, no memory).
ImagePtr image_new(std::uint32_t width, std::uint32_t height, std::int32_t kind) noexcept;

// base + suffix, or nothing when memory runs out.
std::optional<std::string> path_concat(std::string_view base, std::string_view suffix) noexcept;

// A kind's file: its magic line and its extension.
struct FileKind {
  PixelKind kind;
  const char* magic;
  const char* extension;
};

// The order in which a base name is tried.
inline constexpr FileKind FILE_KINDS[] = {
    {KIND_GRAY8, "P5", ".pgm"},
    {KIND_RGB24, "P6", ".ppm"},
    {KIND_RAW32, "P7", ".pfm"},
};

// The extension of a kind's file, ".ppm" for KIND_RGB24; null for an unknown
// kind.
const char* image_extension(std::int32_t kind) noexcept;

// The magic line of a kind's file, "P6" for KIND_RGB24; null for an unknown
// kind.
const char* image_magic(std::int32_t kind) noexcept;
