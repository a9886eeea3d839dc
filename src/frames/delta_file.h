#pragma once
// The delta file: one file for a whole sequence, holding each frame's
// changes from the frame before (the first frame whole), for a player on the
// machine that redraws only what changed. All numbers are little-endian:
//
//   offset  bytes  contents
//   0       16     the magic line "TESSERA-DELTA 1\n" (the 1 is the version)
//   16      4      the number of frames
//   20      1      the auxiliary colour register, as byte 0 of a screen file
//   21      1      the screen and border register, as byte 1 of a screen file
//   22      ...    each frame in turn: 2 bytes, the number of cells that
//                  changed (0 to 1008), then for each, in cell order, 11
//                  bytes: the cell number (2 bytes, 28 x row + column), its
//                  colour byte, and its 8 bitmap bytes, top row first
//
// The first frame lists all 1,008 cells.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen_file.h"

constexpr char DELTA_MAGIC[] = "TESSERA-DELTA 1\n";
constexpr std::size_t DELTA_MAGIC_BYTES = sizeof DELTA_MAGIC - 1;  // 16
constexpr std::size_t DELTA_HEADER_BYTES = DELTA_MAGIC_BYTES + 4 + 2;
constexpr std::size_t DELTA_CELL_BYTES = 2 + 1 + CELL_SIZE;  // 11
constexpr int DELTA_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;    // 1008

struct DeltaFile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t frames = 0;
};

// Starts the file for frame_count frames, whose screens share the two
// register bytes of first.
void delta_begin(DeltaFile& delta, std::uint32_t frame_count, const ScreenFileBytes& first);

// Adds one frame: its cells that differ from previous (all for the first
// frame, previous null). The count of cells added.
int delta_add_frame(DeltaFile& delta, const ScreenFileBytes* previous, const ScreenFileBytes& current);

// Reads a delta file back into the screen file of every frame; false, with
// fault saying why, for a file that is not one.
bool delta_read(const std::string& bytes, std::vector<ScreenFileBytes>& screens, std::string& fault);
