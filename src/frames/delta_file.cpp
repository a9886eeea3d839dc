/*
 * Packs a sequence of screen files into one delta file and unpacks it again. The writer takes
 * delta_begin once, then delta_add_frame for each frame in order, each given the screen before it,
 * and gathers everything in DeltaFile's bytes. The reader walks the same layout with one running
 * offset and one screen that it patches frame by frame, checking each length before it reads.
 */
#include "frames/delta_file.h"

#include <cstring>

namespace {

constexpr std::size_t REGISTER_BYTES = 2;

std::size_t colour_at(int cell) noexcept {
  return SCREEN_FILE_COLOUR_OFFSET + static_cast<std::size_t>(cell);
}
// The cell's 8 bitmap bytes are consecutive in a screen file: the rows of
// one column, 8 x row onwards.
std::size_t bitmap_at(int cell) noexcept {
  // Cell 29 gives c = 1 and r = 1, so its bytes start SCREEN_HEIGHT + 8 into the bitmap: one whole
  // column, then one cell down.
  const int c = cell % SCREEN_COLUMNS;
  const int r = cell / SCREEN_COLUMNS;
  return SCREEN_FILE_BITMAP_OFFSET + static_cast<std::size_t>(SCREEN_HEIGHT * c + CELL_SIZE * r);
}

void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// The bytes go through unsigned char because a plain char may be signed, and 0xf0 would then
// spread ones over the high bits. The caller makes sure that at + 1 is inside the text.
unsigned get16(const std::string& in, std::size_t at) {
  return static_cast<unsigned char>(in[at]) | (static_cast<unsigned>(static_cast<unsigned char>(in[at + 1])) << 8);
}

// Leaves out the two register bytes, which a delta file holds once, in its header.
bool same_cell(const ScreenFileBytes& a, const ScreenFileBytes& b, int cell) {
  return a[colour_at(cell)] == b[colour_at(cell)] &&
         std::memcmp(&a[bitmap_at(cell)], &b[bitmap_at(cell)], CELL_SIZE) == 0;
}

}  // namespace

// The frame count is written before any frame, so exactly frame_count calls of delta_add_frame
// must follow, or delta_read refuses the file.
void delta_begin(DeltaFile& delta, std::uint32_t frame_count, const ScreenFileBytes& first) {
  delta.bytes.assign(DELTA_MAGIC, DELTA_MAGIC + DELTA_MAGIC_BYTES);
  for (int shift = 0; shift < 32; shift += 8) delta.bytes.push_back(static_cast<std::uint8_t>(frame_count >> shift));
  delta.bytes.push_back(first[0]);
  delta.bytes.push_back(first[1]);
  delta.frames = frame_count;
}

int delta_add_frame(DeltaFile& delta, const ScreenFileBytes* previous, const ScreenFileBytes& current) {
  std::vector<int> changed;
  // The changed cells are gathered first because their count goes ahead of them. A frame without
  // changes takes 2 bytes, a whole one 2 + 1008 x 11 = 11090.
  for (int cell = 0; cell < DELTA_CELLS; ++cell)
    if (previous == nullptr || !same_cell(*previous, current, cell)) changed.push_back(cell);
  put16(delta.bytes, static_cast<unsigned>(changed.size()));
  for (const int cell : changed) {
    put16(delta.bytes, static_cast<unsigned>(cell));
    delta.bytes.push_back(current[colour_at(cell)]);
    for (int row = 0; row < CELL_SIZE; ++row) delta.bytes.push_back(current[bitmap_at(cell) + row]);
  }
  return static_cast<int>(changed.size());
}

// On false, screens still holds the frames read before the fault.
bool delta_read(const std::string& bytes, std::vector<ScreenFileBytes>& screens, std::string& fault) {
  screens.clear();
  if (bytes.size() < DELTA_HEADER_BYTES || bytes.compare(0, DELTA_MAGIC_BYTES, DELTA_MAGIC) != 0) {
    fault = "no \"TESSERA-DELTA 1\" magic line";
    return false;
  }
  std::size_t at = DELTA_MAGIC_BYTES;
  std::uint32_t frames = 0;
  for (int shift = 0; shift < 32; shift += 8)
    frames |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at++])) << shift;
  ScreenFileBytes screen{};
  screen[0] = static_cast<std::uint8_t>(bytes[at++]);
  screen[1] = static_cast<std::uint8_t>(bytes[at++]);
  static_assert(REGISTER_BYTES == 2);
  for (std::uint32_t f = 0; f < frames; ++f) {
    if (at + 2 > bytes.size()) {
      fault = "cut short in frame " + std::to_string(f);
      return false;
    }
    const unsigned count = get16(bytes, at);
    at += 2;
    // Covers the whole frame at once, so the loop below needs no further length checks.
    if (count > DELTA_CELLS || at + count * DELTA_CELL_BYTES > bytes.size()) {
      fault = "frame " + std::to_string(f) + " lists more cells than the file holds";
      return false;
    }
    for (unsigned n = 0; n < count; ++n) {
      const unsigned cell = get16(bytes, at);
      if (cell >= static_cast<unsigned>(DELTA_CELLS)) {
        fault = "cell number " + std::to_string(cell) + " in frame " + std::to_string(f);
        return false;
      }
      screen[colour_at(static_cast<int>(cell))] = static_cast<std::uint8_t>(bytes[at + 2]);
      for (int row = 0; row < CELL_SIZE; ++row)
        screen[bitmap_at(static_cast<int>(cell)) + row] = static_cast<std::uint8_t>(bytes[at + 3 + row]);
      at += DELTA_CELL_BYTES;
    }
    // A copy of the running screen: cells this frame did not list keep what earlier frames gave
    // them.
    screens.push_back(screen);
  }
  if (at != bytes.size()) {
    fault = "bytes after the last frame";
    return false;
  }
  return true;
}
