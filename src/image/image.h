#pragma once
// The in-memory raster record and the three raster files the program knows.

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

#include "writing/output_outcome.h"

struct FileIdentity;
struct OutputFile;

// The image read from base + ".pgm", ".ppm" or ".pfm" (first that opens with
// its magic), or null. source, when given, is set to the file that was read
// (the one that opened with its magic, even if the rest of it failed).
ImagePtr image_load(const char* base, FileIdentity* source = nullptr) noexcept;

// The image in the file named path itself (no extension tried), read as
// image_load reads one, or null. open_error, when given, is the errno of a
// file that could not be opened, else 0.
ImagePtr image_load_file(const char* path, FileIdentity* source = nullptr, int* open_error = nullptr) noexcept;

// The extension image_save gives a kind, ".ppm" for KIND_RGB24; null for an
// unknown kind.
const char* image_extension(std::int32_t kind) noexcept;

// Writes image to base + the extension of its kind, whole or not at all (see
// output_file.h): what became of it. A file that could not be written whole
// leaves what was there before as it was.
OutputOutcome image_save(const Image* image, const char* base) noexcept;

// The file image_save writes, into an output already open; false (and
// nothing written) for an unknown kind.
bool image_write(OutputFile& file, const Image& image) noexcept;
