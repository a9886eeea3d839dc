#include "support/screen_writes.h"

#include "screen/preview.h"
#include "screen/screen_file.h"
#include "writing/picture_write.h"

void write_preview(const Image& preview, Image& preview_copy, const char* base) noexcept {
  copy_preview(preview, preview_copy);
  image_save(&preview_copy, base);
}

bool write_screen_file(const ScreenImage& screen, const char* path, int bck, int brd, int aux) noexcept {
  ScreenFileBytes bytes;
  encode_screen_file(screen, bck, brd, aux, bytes);
  return output_written(write_screen_bytes(bytes, path));
}
