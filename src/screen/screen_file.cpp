#include "screen/screen_file.h"

#include "image/output_file.h"

bool write_screen_file(const ScreenImage& screen, const char* path, int bck, int brd, int aux) noexcept {
  OutputFile file = output_file_open(path);
  if (!file.ok) return false;
  output_file_put(file, aux_register_byte(aux));
  output_file_put(file, screen_register_byte(bck, brd));
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y) output_file_put(file, screen.bytes[bitmap_offset(c, y)]);
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) output_file_put(file, screen.bytes[colour_offset(c, r)]);
  return output_file_finish(file);
}
