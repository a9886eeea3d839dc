/*
 * Trims a preview to the rows of the picture before saving it, and encodes a screen with its three
 * colours before writing the bytes out.
 */
#include "support/screen_writes.h"

#include <cstring>

#include "geometry/screen_geometry.h"
#include "screen/screen_file.h"
#include "writing/picture_write.h"

namespace {

// Preview rows 0-282, the rows that lie in the picture, into the 224 x 283
// copy.
void copy_preview(const Image& preview, Image& preview_copy) noexcept {
  // Rows go over one at a time through each image's own rows, so the five extra rows of the
  // preview are left behind.
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    std::memcpy(preview_copy.rows[y], preview.rows[y], static_cast<std::size_t>(PICTURE_WIDTH) * CHANNELS);
}

}  // namespace

void write_preview(const Image& preview, Image& preview_copy, const char* base) noexcept {
  copy_preview(preview, preview_copy);
  image_save(&preview_copy, base);
}

bool write_screen_file(const ScreenImage& screen, const char* path, int bck, int brd, int aux) noexcept {
  ScreenFileBytes bytes;
  encode_screen_file(screen, {bck, brd, aux}, bytes);
  return output_written(write_screen_bytes(bytes, path));
}
