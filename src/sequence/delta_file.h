#pragma once
// The delta file: one file for a whole sequence, holding each frame's
// changes from the frame before, for a player on the machine that redraws
// only what changed. All numbers are little-endian.
//
// Version 2, what --delta writes:
//
//   offset  bytes  contents
//   0       16     the magic line "TESSERA-DELTA 2\n"
//   16      4      the number of frames
//   20      1      the auxiliary colour register, as byte 0 of a screen file
//   21      1      the screen and border register, as byte 1 of a screen file
//   22      ...    each frame's record in turn:
//                    1 byte of flags: bit 0 set when two register bytes
//                    follow (as bytes 0 and 1 of a screen file), for the
//                    player to set before the cells; bit 1 set when the
//                    frame is stored whole; the other bits are 0
//                    [2 bytes: the registers, where bit 0 is set]
//                    whole: the 9,072 bytes of the screen file from offset 2
//                    else: 2 bytes, the number of runs, then each run:
//                      2 bytes, its first cell (28 x row + column);
//                      2 bytes, its number of cells (1 to 1,008), plus
//                      32768 when the run holds colour bytes only;
//                      for each cell, its colour byte, then (unless colour
//                      bytes only) its 8 bitmap bytes, top row first
//
// The first frame is stored whole. A record sets the registers where they
// differ from those in force (the header's, until one sets others). A later
// frame's runs cover every cell whose bytes changed (a cell whose bitmap
// did not change may be in a run of colour bytes only, and an unchanged
// cell may be in a run where that makes the record smaller); each record
// takes the smallest of these forms.
//
// Version 1 ("TESSERA-DELTA 1\n", for players written for it, and only for
// a sequence whose registers never change): the same header, then each
// frame: 2 bytes, the number of cells that changed (0 to 1,008), then for
// each, in cell order, 11 bytes: the cell number (2 bytes), its colour
// byte, and its 8 bitmap bytes. The first frame lists all 1,008 cells.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen_file.h"

constexpr char DELTA_MAGIC_V1[] = "TESSERA-DELTA 1\n";
constexpr char DELTA_MAGIC_V2[] = "TESSERA-DELTA 2\n";
constexpr std::size_t DELTA_MAGIC_BYTES = sizeof DELTA_MAGIC_V1 - 1;  // 16
constexpr std::size_t DELTA_HEADER_BYTES = DELTA_MAGIC_BYTES + 4 + 2;
constexpr std::size_t DELTA_CELL_BYTES = 2 + 1 + CELL_SIZE;  // 11, in version 1
constexpr int DELTA_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;    // 1008

constexpr std::uint8_t DELTA_SETS_REGISTERS = 1;
constexpr std::uint8_t DELTA_WHOLE_FRAME = 2;
constexpr unsigned DELTA_COLOUR_ONLY_RUN = 0x8000;
constexpr std::size_t DELTA_RUN_HEADER_BYTES = 4;
constexpr std::size_t DELTA_WHOLE_BYTES = SCREEN_FILE_BYTES - 2;  // 9072

struct DeltaFile {
  int version = 2;
  std::vector<std::uint8_t> bytes;
  std::uint32_t frames = 0;
  bool has_previous = false;
  ScreenFileBytes previous{};
};

// How a frame's record was stored, for the frame's line and the tests.
struct DeltaRecord {
  int changed = 0;        // cells whose bytes differ from the frame before
  bool whole = false;     // stored whole
  int runs = 0;
  int colour_only_runs = 0;
  bool registers = false;  // sets the registers
  std::size_t bytes = 0;   // the record's size
};

// Starts the file for frame_count frames in version (1 or 2), the registers
// of the header being those of first.
void delta_begin(DeltaFile& delta, int version, std::uint32_t frame_count, const ScreenFileBytes& first);

// Adds the next frame. In version 1 the registers must be those of the
// header.
DeltaRecord delta_add_frame(DeltaFile& delta, const ScreenFileBytes& current);

// Reads a delta file of either version back into the screen file of every
// frame; false, with fault saying why, for a file that is not one.
bool delta_read(const std::string& bytes, std::vector<ScreenFileBytes>& screens, std::string& fault);
