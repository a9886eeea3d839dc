/*
 * Packs a screen and its three colours into one block of bytes, and writes such a block to a file.
 */
#include "screen/screen_file.h"

#include "writing/output_file.h"

void encode_screen_file(const ScreenImage& screen, const GlobalColours& colours, ScreenFileBytes& bytes) noexcept {
  const auto [bck, brd, aux] = colours;
  std::size_t at = 0;
  bytes[at++] = aux_register_byte(aux);
  bytes[at++] = screen_register_byte(bck, brd);
  // The bitmap runs down each column in turn, while the colour bytes below run along each row;
  // readers depend on this order.
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y) bytes[at++] = screen.bytes[bitmap_offset(c, y)];
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) bytes[at++] = screen.bytes[colour_offset(c, r)];
}

OutputOutcome write_screen_bytes(const ScreenFileBytes& bytes, const char* path) noexcept {
  OutputFile file;
  if (!output_file_open(file, path)) return file.outcome;
  output_file_write(file, bytes.data(), bytes.size());
  // Finishing comes before the outcome is read, since the write's result is not checked on its
  // own.
  output_file_finish(file);
  return file.outcome;
}
