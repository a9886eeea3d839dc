/*
 * Turns a decoded RGBA picture of any size into the fixed-size RGB input. fit_picture scales, or
 * copies when the size already matches, into a temporary RGBA buffer, and on_white then flattens
 * that buffer into the caller's rgb. Scaling comes before flattening, so the resampler still sees
 * the alpha. FIT_INSIDE returns from its own branch and ignores region; the code after that branch
 * serves FIT_REGION.
 */
#include "picture_fit.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

// Debian's libstb-dev: a well-kept resampler, compiled in whole. Its own
// code is not held to this project's warnings.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

constexpr int RGBA = 4;
constexpr int ALPHA = 3;
constexpr int OPAQUE = 255;

// One pixel put on white by its alpha, rounded to the nearest.
void on_white(const std::uint8_t* rgba, std::uint8_t* rgb) noexcept {
  const int a = rgba[ALPHA];
  // Adding 127 before the integer division rounds to the nearest: colour 100 at alpha 128 gives
  // (12800 + 32385 + 127) / 255 = 177. Alpha 255 returns the colour unchanged.
  for (int c = 0; c < CHANNELS; ++c) rgb[c] = static_cast<std::uint8_t>((rgba[c] * a + OPAQUE * (OPAQUE - a) + 127) / 255);
}

// Scales the region of the source onto out_width x out_height RGBA pixels.
bool scale_region(const std::uint8_t* rgba, int width, int height, const SourceRegion& region, int out_width,
                  int out_height, std::uint8_t* out) noexcept {
  // The region goes in as fractions of the source's size. Flags of 0 with an alpha channel named
  // make the library weight colours by alpha, so the hidden colours of transparent pixels don't
  // bleed into their neighbours.
  return stbir_resize_region(rgba, width, height, width * RGBA, out, out_width, out_height, out_width * RGBA,
                             STBIR_TYPE_UINT8, RGBA, ALPHA, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                             STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr,
                             static_cast<float>(region.left / width), static_cast<float>(region.top / height),
                             static_cast<float>(region.right / width),
                             static_cast<float>(region.bottom / height)) != 0;
}

bool whole(const SourceRegion& r, int width, int height) noexcept {
  return r.left == 0.0 && r.top == 0.0 && r.right == width && r.bottom == height;
}

}  // namespace

bool fit_picture(const std::uint8_t* rgba, int width, int height, FitMode mode, const SourceRegion& region,
                 const std::uint8_t bars_rgb[CHANNELS], std::uint8_t* rgb) noexcept {
  if (width < 1 || height < 1) return false;
  const std::size_t out_pixels = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT;
  std::unique_ptr<std::uint8_t[]> scaled(new (std::nothrow) std::uint8_t[out_pixels * RGBA]);
  if (!scaled) return false;

  if (mode == FIT_INSIDE) {
    // The largest size of the source's proportions that fits, centred; the
    // rest is bars.
    const double scale = std::fmin(static_cast<double>(PICTURE_WIDTH) / width, static_cast<double>(PICTURE_HEIGHT) / height);
    // A 1000 x 500 source has scale 0.224, so it becomes 224 x 112, with 85 rows of bar above and
    // 86 below.
    int inner_width = static_cast<int>(std::lround(width * scale));
    int inner_height = static_cast<int>(std::lround(height * scale));
    // A very long, thin source can round to 0: 10000 x 10 gives a height of 0.224.
    if (inner_width < 1) inner_width = 1;
    if (inner_height < 1) inner_height = 1;
    if (inner_width > PICTURE_WIDTH) inner_width = PICTURE_WIDTH;
    if (inner_height > PICTURE_HEIGHT) inner_height = PICTURE_HEIGHT;
    const int left = (PICTURE_WIDTH - inner_width) / 2;
    const int top = (PICTURE_HEIGHT - inner_height) / 2;
    for (std::size_t p = 0; p < out_pixels; ++p) std::memcpy(rgb + CHANNELS * p, bars_rgb, CHANNELS);
    const SourceRegion all{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    if (inner_width == width && inner_height == height) {
      std::memcpy(scaled.get(), rgba, std::size_t{RGBA} * width * height);
    } else if (!scale_region(rgba, width, height, all, inner_width, inner_height, scaled.get())) {
      // The bars are already in rgb by now, so a false here doesn't leave the buffer as it was.
      return false;
    }
    // The scaled pixels are packed at inner_width a row, while rgb keeps full rows, hence the two
    // strides.
    for (int y = 0; y < inner_height; ++y)
      for (int x = 0; x < inner_width; ++x)
        on_white(scaled.get() + RGBA * (std::size_t{1} * y * inner_width + x),
                 rgb + CHANNELS * (std::size_t{1} * (top + y) * PICTURE_WIDTH + left + x));
    return true;
  }

  // The negated test also turns away NaN edges.
  if (!(region.right > region.left && region.bottom > region.top)) return false;
  if (width == PICTURE_WIDTH && height == PICTURE_HEIGHT && whole(region, width, height)) {
    std::memcpy(scaled.get(), rgba, out_pixels * RGBA);
  } else if (!scale_region(rgba, width, height, region, PICTURE_WIDTH, PICTURE_HEIGHT, scaled.get())) {
    return false;
  }
  for (std::size_t p = 0; p < out_pixels; ++p) on_white(scaled.get() + RGBA * p, rgb + CHANNELS * p);
  return true;
}
