/*
 * Applies the settings to packed RGB bytes in place: the per-channel steps are worked out once for
 * the 256 possible values, then each pixel is looked up and its channels moved towards or away
 * from their luma.
 */
#include "picture_adjust.h"

#include <cmath>

namespace {

constexpr double FULL = 255.0;
constexpr double MID = 127.5;
// Rec. 601 luma, the weights most picture tools use for saturation.
constexpr double LUMA[3] = {0.299, 0.587, 0.114};

std::uint8_t to_byte(double v) noexcept {
  // Written as a negation so that NaN too becomes 0 and never reaches lround.
  if (!(v > 0.0)) return 0;
  if (v >= FULL) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

bool adjustments_neutral(const Adjustments& a) noexcept {
  return a.brightness == 0.0 && a.contrast == 0.0 && a.saturation == 1.0 && a.gamma == 1.0;
}

void adjust_picture(std::uint8_t* rgb, std::size_t pixels, const Adjustments& a) noexcept {
  if (adjustments_neutral(a)) return;
  double tone[256];
  for (int v = 0; v < 256; ++v) {
    double t = FULL * std::pow(v / FULL, 1.0 / a.gamma);
    t = MID + (t - MID) * (1.0 + a.contrast);
    t += a.brightness * FULL;
    // Clamped but left unrounded, so that a pixel is rounded only once, after saturation.
    tone[v] = t < 0.0 ? 0.0 : t > FULL ? FULL : t;
  }
  for (std::size_t p = 0; p < pixels; ++p) {
    std::uint8_t* px = rgb + 3 * p;
    const double c[3] = {tone[px[0]], tone[px[1]], tone[px[2]]};
    const double luma = LUMA[0] * c[0] + LUMA[1] * c[1] + LUMA[2] * c[2];
    for (int k = 0; k < 3; ++k) px[k] = to_byte(luma + (c[k] - luma) * a.saturation);
  }
}
