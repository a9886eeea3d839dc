#pragma once
// A whole conversion in memory: the picture in; the screen file's bytes, the
// preview's pixels and the progress lines out. The program runs it between
// reading and writing its files, and the web page runs it as it stands.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "geometry/screen_geometry.h"
#include "image/image.h"
#include "search/colour_search.h"
#include "progress/progress.h"
#include "screen/screen_file.h"

// An RGB picture of the accepted size, row by row, three bytes a pixel.
constexpr std::size_t PICTURE_BYTES = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT * CHANNELS;  // 190176

struct Conversion {
  GlobalColours colours{};
  ScreenFileBytes screen_file{};
  ImagePtr preview;  // 224 x 283 RGB: the pixels of the preview file
};

// Whether a loaded picture is one the converter takes: 224 x 283 RGB.
bool is_convertible_picture(const Image& input) noexcept;

// Converts a picture that is_convertible_picture accepts, with the colour
// search on threads threads; every count gives the same result. Empty for any
// other picture, or when memory runs out; then no progress line has been
// written.
std::optional<Conversion> convert_picture(const Image& input, const ProgressSink& progress,
                                          int threads = 1) noexcept;

// The picture held in PICTURE_BYTES bytes, or null when memory runs out.
ImagePtr picture_from_rgb(const std::uint8_t* rgb) noexcept;
