#include "screen/preview.h"

#include <cstring>

#include "geometry/screen_geometry.h"

void copy_preview(const Image& preview, Image& preview_copy) noexcept {
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    std::memcpy(preview_copy.rows[y], preview.rows[y], static_cast<std::size_t>(PICTURE_WIDTH) * CHANNELS);
}
