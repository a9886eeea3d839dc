// The picture preparation's side of the coordinator's instance: the page's
// decoded picture, kept for every fit of it, fitted to 224 x 283 and
// adjusted into the picture to convert.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <new>

#include "colour/palette.h"
#include "picture_adjust.h"
#include "picture_fit.h"
#include "search_session.h"

namespace {

struct SourcePicture {
  std::unique_ptr<std::uint8_t[]> rgba;
  int width = 0;
  int height = 0;
};

SourcePicture source;

}  // namespace

extern "C" {

// Where the page writes a decoded picture of width x height RGBA pixels to
// fit; null when memory runs out. The picture stays for every fit of it.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tessera_source(int width, int height) {
  source.rgba.reset();
  source.width = source.height = 0;
  if (width < 1 || height < 1) return nullptr;
  source.rgba.reset(new (std::nothrow) std::uint8_t[std::size_t{4} * width * height]);
  if (!source.rgba) return nullptr;
  source.width = width;
  source.height = height;
  return source.rgba.get();
}

// Fits the source into the input buffer (mode 0: the region left, top,
// right, bottom scaled to fill; 1: the whole inside, on bars of bar_r,
// bar_g, bar_b), then applies the adjustments. 1 when done.
EMSCRIPTEN_KEEPALIVE int tessera_fit(int mode, double left, double top, double right, double bottom, int bar_r,
                                     int bar_g, int bar_b, double brightness, double contrast, double saturation,
                                     double gamma) {
  if (!source.rgba || (mode != FIT_REGION && mode != FIT_INSIDE)) return 0;
  const std::uint8_t bars[CHANNELS] = {static_cast<std::uint8_t>(bar_r), static_cast<std::uint8_t>(bar_g),
                                       static_cast<std::uint8_t>(bar_b)};
  if (!fit_picture(source.rgba.get(), source.width, source.height, static_cast<FitMode>(mode),
                   SourceRegion{left, top, right, bottom}, bars, session_input()))
    return 0;
  adjust_picture(session_input(), std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT,
                 Adjustments{brightness, contrast, saturation, gamma});
  return 1;
}

}  // extern "C"
