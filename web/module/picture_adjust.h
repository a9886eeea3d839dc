#pragma once
// Brightness, contrast, saturation and gamma of the converter's input, as a
// person sets them before converting. Neutral settings leave every byte as
// it is.

#include <cstddef>
#include <cstdint>

struct Adjustments {
  double brightness = 0.0;  // -1 to 1: a share of full scale added
  double contrast = 0.0;    // -1 to 1: the slope about mid-grey, 1 + contrast
  double saturation = 1.0;  // 0 (grey) to 2: the distance from the pixel's luma, times this
  double gamma = 1.0;       // 0.2 to 5: v' = v^(1 / gamma) on 0 to 1
};

bool adjustments_neutral(const Adjustments& a) noexcept;

// Applies the adjustments to pixels RGB pixels in place: gamma, then
// contrast, then brightness (each channel by one table), then saturation.
void adjust_picture(std::uint8_t* rgb, std::size_t pixels, const Adjustments& a) noexcept;
