#pragma once
// The converter's 224 x 283 input made from a decoded picture of any size,
// by the page's own code, so that every browser gives the same bytes: the
// browser only decodes, and this scales, crops and fills.

#include <cstdint>

#include "geometry/screen_geometry.h"

enum FitMode {
  FIT_REGION = 0,  // a region of the source (a crop, or the whole for a stretch) scaled to fill
  FIT_INSIDE = 1,  // the whole source scaled to fit inside, centred, on bars of one colour
};

// The part of the source to use, in its own pixels (edges, not centres).
struct SourceRegion {
  double left;
  double top;
  double right;
  double bottom;
};

// Fits the source (width x height pixels, R, G, B, A, row by row) into rgb
// (PICTURE_WIDTH x PICTURE_HEIGHT x 3 bytes). Transparent parts come out
// white; the bars of FIT_INSIDE are bars_rgb. The scaling runs in linear
// light with the sRGB curve, a Mitchell filter down and Catmull-Rom up. A
// 224 x 283 source whose whole is asked for is copied as it is. False when
// memory runs out or the region is empty.
bool fit_picture(const std::uint8_t* rgba, int width, int height, FitMode mode, const SourceRegion& region,
                 const std::uint8_t bars_rgb[CHANNELS], std::uint8_t* rgb) noexcept;
