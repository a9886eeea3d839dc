/*
 * Overwrites the whole preview with pixels decoded from the screen bytes, whatever was drawn there
 * before.
 */
#include "screen/preview.h"

#include "geometry/screen_geometry.h"

void draw_preview(const ScreenImage& screen, const GlobalColours& colours, Image& preview) noexcept {
  for (int y = 0; y < static_cast<int>(preview.height); ++y)
    for (int x = 0; x < static_cast<int>(preview.width); ++x)
      set_preview_pixel(preview, x, y, decode_screen_pixel(screen, x, y, colours));
}
