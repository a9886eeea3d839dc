/*
 * Packs a sequence of screens into one byte string of per-frame changes, and unpacks it again.
 * Writing starts with delta_begin and goes on with delta_add_frame in frame order: each record is
 * measured against delta.previous, which is replaced once the record is written. The frame count
 * goes out first and is not corrected later, so exactly that many frames must be added or
 * delta_read reports a fault. Reading keeps a single screen, lets each record change it in place
 * and copies it out after each frame, so records make sense only from front to back.
 */
#include "sequence/delta_file.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t colour_at(int cell) noexcept { return SCREEN_FILE_COLOUR_OFFSET + static_cast<std::size_t>(cell); }
// The cell's 8 bitmap bytes are consecutive in a screen file: the rows of
// one column, 8 x row onwards.
std::size_t bitmap_at(int cell) noexcept {
  // The bitmap is stored column by column: cell 30 is column 2, row 1, so its bytes start 2 x
  // SCREEN_HEIGHT + 8 into the bitmap.
  const int c = cell % SCREEN_COLUMNS;
  const int r = cell / SCREEN_COLUMNS;
  return SCREEN_FILE_BITMAP_OFFSET + static_cast<std::size_t>(SCREEN_HEIGHT * c + CELL_SIZE * r);
}

// Bits above the low 16 are dropped, so the caller keeps value below 65536.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// The caller has checked that at + 1 is inside the string. Going through unsigned char stops a
// byte of 0x80 or more from being sign-extended where char is signed.
unsigned get16(const std::string& in, std::size_t at) {
  return static_cast<unsigned char>(in[at]) | (static_cast<unsigned>(static_cast<unsigned char>(in[at + 1])) << 8);
}

bool same_bitmap(const ScreenFileBytes& a, const ScreenFileBytes& b, int cell) {
  return std::memcmp(&a[bitmap_at(cell)], &b[bitmap_at(cell)], CELL_SIZE) == 0;
}

bool same_cell(const ScreenFileBytes& a, const ScreenFileBytes& b, int cell) {
  return a[colour_at(cell)] == b[colour_at(cell)] && same_bitmap(a, b, cell);
}

// The colour byte comes before the bitmap bytes; both frame readers rely on this order.
void put_cell(std::vector<std::uint8_t>& out, const ScreenFileBytes& screen, int cell, bool colour_only) {
  out.push_back(screen[colour_at(cell)]);
  if (!colour_only)
    for (int row = 0; row < CELL_SIZE; ++row) out.push_back(screen[bitmap_at(cell) + row]);
}

// What covers a cell in a record of runs.
enum Cover : std::uint8_t { COVER_NONE, COVER_COLOUR, COVER_FULL };
constexpr int COVERS = 3;
// Bytes a cell adds under each cover, indexed by Cover; run headers are charged separately.
constexpr std::size_t COVER_BYTES[COVERS] = {0, 1, 1 + CELL_SIZE};

struct Run {
  int first;
  int count;
  bool colour_only;
};

// The runs that cover every changed cell in the fewest bytes: a cell is
// outside any run only when unchanged, in a run of colour bytes only when
// its bitmap is unchanged, and each run costs its header. Equal costs go to
// the cover listed first (none, colour, full), so the choice is the same
// wherever it is made.
std::vector<Run> cheapest_runs(const ScreenFileBytes& previous, const ScreenFileBytes& current, std::size_t& bytes) {
  constexpr std::size_t NEVER = ~std::size_t{0} / 2;
  // came[cell][to] remembers which cover the cell before had on the cheapest way to reach to, for
  // the walk back.
  std::vector<std::array<std::uint8_t, COVERS>> came(DELTA_CELLS);
  // Before the first cell only "none" is reachable, so a run that starts at cell 0 pays for its
  // header too.
  std::size_t cost[COVERS] = {0, NEVER, NEVER};
  for (int cell = 0; cell < DELTA_CELLS; ++cell) {
    const bool bitmap_same = same_bitmap(previous, current, cell);
    const bool unchanged = bitmap_same && previous[colour_at(cell)] == current[colour_at(cell)];
    // A full cover is allowed for changed and unchanged cells alike, so at least one way through
    // always exists.
    const bool allowed[COVERS] = {unchanged, bitmap_same, true};
    std::size_t next[COVERS];
    for (int to = 0; to < COVERS; ++to) {
      next[to] = NEVER;
      if (!allowed[to]) continue;
      for (int from = 0; from < COVERS; ++from) {
        if (cost[from] >= NEVER) continue;
        // Going from colour to full, or back, also needs a header, because one run holds one kind
        // of cell. Between two cells with only a colour change, 3 unchanged cells are bridged with
        // 3 colour bytes, while 4 would cost as much as a new header, and the tie splits the run.
        const bool new_run = to != COVER_NONE && from != to;
        const std::size_t c = cost[from] + COVER_BYTES[to] + (new_run ? DELTA_RUN_HEADER_BYTES : 0);
        // The strict comparison is what gives ties to the cover listed first; with <= the same
        // frames could yield different bytes.
        if (c < next[to]) {
          next[to] = c;
          came[static_cast<std::size_t>(cell)][static_cast<std::size_t>(to)] = static_cast<std::uint8_t>(from);
        }
      }
    }
    std::copy(next, next + COVERS, cost);
  }
  int state = 0;
  for (int s = 1; s < COVERS; ++s)
    if (cost[s] < cost[state]) state = s;
  // The 2 is the run count that precedes the runs.
  bytes = 2 + cost[state];
  std::vector<Cover> cover(DELTA_CELLS);
  // Only the cover of the last cell is known at first, so the choices are recovered backwards.
  for (int cell = DELTA_CELLS - 1; cell >= 0; --cell) {
    cover[static_cast<std::size_t>(cell)] = static_cast<Cover>(state);
    state = came[static_cast<std::size_t>(cell)][static_cast<std::size_t>(state)];
  }
  std::vector<Run> runs;
  for (int cell = 0; cell < DELTA_CELLS; ++cell) {
    const Cover c = cover[static_cast<std::size_t>(cell)];
    if (c == COVER_NONE) continue;
    // Neighbours merge only when they are adjacent and of the same kind, just where the cost above
    // charged no header, so the runs written match the size computed.
    if (!runs.empty() && runs.back().first + runs.back().count == cell &&
        runs.back().colour_only == (c == COVER_COLOUR))
      ++runs.back().count;
    else
      runs.push_back({cell, 1, c == COVER_COLOUR});
  }
  return runs;
}

DeltaRecord add_v1(DeltaFile& delta, const ScreenFileBytes& current) {
  DeltaRecord record;
  std::vector<int> changed;
  // The first frame lists all cells, since previous then holds nothing but the registers.
  for (int cell = 0; cell < DELTA_CELLS; ++cell)
    if (!delta.has_previous || !same_cell(delta.previous, current, cell)) changed.push_back(cell);
  put16(delta.bytes, static_cast<unsigned>(changed.size()));
  for (const int cell : changed) {
    put16(delta.bytes, static_cast<unsigned>(cell));
    put_cell(delta.bytes, current, cell, false);
  }
  record.changed = static_cast<int>(changed.size());
  // Three changed cells, for example, take 2 + 3 x 11 = 35 bytes.
  record.bytes = 2 + DELTA_CELL_BYTES * changed.size();
  return record;
}

DeltaRecord add_v2(DeltaFile& delta, const ScreenFileBytes& current) {
  DeltaRecord record;
  const std::size_t start = delta.bytes.size();
  std::uint8_t flags = 0;
  // The header holds the registers until a record sets others.
  const bool registers = delta.previous[0] != current[0] || delta.previous[1] != current[1];
  if (registers) flags |= DELTA_SETS_REGISTERS;
  std::vector<Run> runs;
  bool whole = !delta.has_previous;
  if (!whole) {
    std::size_t run_bytes = 0;
    runs = cheapest_runs(delta.previous, current, run_bytes);
    // Flags and registers cost the same in both forms and are left out of the comparison. With all
    // 1,008 cells changed in full, the runs need 2 + 4 + 1,008 x 9 = 9,078 bytes against 9,072, so
    // the frame goes whole; a tie stays with runs.
    whole = DELTA_WHOLE_BYTES < run_bytes;
    for (int cell = 0; cell < DELTA_CELLS; ++cell)
      if (!same_cell(delta.previous, current, cell)) ++record.changed;
  } else {
    record.changed = DELTA_CELLS;
  }
  if (whole) flags |= DELTA_WHOLE_FRAME;
  delta.bytes.push_back(flags);
  if (registers) {
    delta.bytes.push_back(current[0]);
    delta.bytes.push_back(current[1]);
  }
  if (whole) {
    // The first two bytes are the registers, which travel only under their own flag.
    delta.bytes.insert(delta.bytes.end(), current.begin() + 2, current.end());
  } else {
    put16(delta.bytes, static_cast<unsigned>(runs.size()));
    for (const Run& run : runs) {
      put16(delta.bytes, static_cast<unsigned>(run.first));
      // A count is at most 1,008, so it never reaches the bit that marks a colour-only run.
      put16(delta.bytes, static_cast<unsigned>(run.count) | (run.colour_only ? DELTA_COLOUR_ONLY_RUN : 0u));
      for (int cell = run.first; cell < run.first + run.count; ++cell) put_cell(delta.bytes, current, cell, run.colour_only);
      if (run.colour_only) ++record.colour_only_runs;
    }
    record.runs = static_cast<int>(runs.size());
  }
  record.whole = whole;
  record.registers = registers;
  record.bytes = delta.bytes.size() - start;
  return record;
}

// Applies one record to screen and moves at past it. On failure both may be left partly advanced,
// so the caller gives up on the file.
bool read_v1_frame(const std::string& bytes, std::size_t& at, std::uint32_t f, ScreenFileBytes& screen,
                   std::string& fault) {
  if (at + 2 > bytes.size()) {
    fault = "cut short in frame " + std::to_string(f);
    return false;
  }
  const unsigned count = get16(bytes, at);
  at += 2;
  // Checking the whole list here lets the loop below read its cells without further length checks.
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
  return true;
}

bool read_v2_frame(const std::string& bytes, std::size_t& at, std::uint32_t f, ScreenFileBytes& screen,
                   std::string& fault) {
  // Returns true when fewer than need bytes remain, having set the fault, so callers just return
  // false.
  const auto short_at = [&](std::size_t need) {
    if (at + need <= bytes.size()) return false;
    fault = "cut short in frame " + std::to_string(f);
    return true;
  };
  if (short_at(1)) return false;
  const auto flags = static_cast<std::uint8_t>(bytes[at++]);
  // An unknown bit could mean a different layout for what follows, so the record is refused rather
  // than misread.
  if ((flags & ~(DELTA_SETS_REGISTERS | DELTA_WHOLE_FRAME)) != 0) {
    fault = "unknown flags " + std::to_string(flags) + " in frame " + std::to_string(f);
    return false;
  }
  // Without this flag the registers in screen stay as the header or an earlier record set them.
  if ((flags & DELTA_SETS_REGISTERS) != 0) {
    if (short_at(2)) return false;
    screen[0] = static_cast<std::uint8_t>(bytes[at]);
    screen[1] = static_cast<std::uint8_t>(bytes[at + 1]);
    at += 2;
  }
  if ((flags & DELTA_WHOLE_FRAME) != 0) {
    if (short_at(DELTA_WHOLE_BYTES)) return false;
    std::memcpy(screen.data() + 2, bytes.data() + at, DELTA_WHOLE_BYTES);
    at += DELTA_WHOLE_BYTES;
    return true;
  }
  // Runs hold only differences, and the first frame has no earlier screen to apply them to.
  if (f == 0) {
    fault = "the first frame is not stored whole";
    return false;
  }
  if (short_at(2)) return false;
  const unsigned runs = get16(bytes, at);
  at += 2;
  for (unsigned n = 0; n < runs; ++n) {
    if (short_at(DELTA_RUN_HEADER_BYTES)) return false;
    const unsigned first = get16(bytes, at);
    const unsigned word = get16(bytes, at + 2);
    at += DELTA_RUN_HEADER_BYTES;
    const bool colour_only = (word & DELTA_COLOUR_ONLY_RUN) != 0;
    const unsigned count = word & ~DELTA_COLOUR_ONLY_RUN;
    // A run may end exactly at the last cell: first 1,000 with count 8 passes, with count 9 it is
    // refused. This check keeps the writes below inside the screen.
    if (count == 0 || first + count > static_cast<unsigned>(DELTA_CELLS)) {
      fault = "a run of cells " + std::to_string(first) + " to " + std::to_string(first + count) +
              " outside the screen in frame " + std::to_string(f);
      return false;
    }
    const std::size_t per_cell = colour_only ? 1 : 1 + CELL_SIZE;
    if (short_at(per_cell * count)) return false;
    for (unsigned cell = first; cell < first + count; ++cell) {
      screen[colour_at(static_cast<int>(cell))] = static_cast<std::uint8_t>(bytes[at]);
      if (!colour_only)
        for (int row = 0; row < CELL_SIZE; ++row)
          screen[bitmap_at(static_cast<int>(cell)) + row] = static_cast<std::uint8_t>(bytes[at + 1 + row]);
      at += per_cell;
    }
  }
  return true;
}

}  // namespace

void delta_begin(DeltaFile& delta, int version, std::uint32_t frame_count, const ScreenFileBytes& first) {
  delta.version = version;
  const char* magic = version == 1 ? DELTA_MAGIC_V1 : DELTA_MAGIC_V2;
  delta.bytes.assign(magic, magic + DELTA_MAGIC_BYTES);
  // Lowest byte first: 300 frames are written as 44, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) delta.bytes.push_back(static_cast<std::uint8_t>(frame_count >> shift));
  delta.bytes.push_back(first[0]);
  delta.bytes.push_back(first[1]);
  delta.frames = frame_count;
  delta.has_previous = false;
  // What the header's registers set, for the first frame's record.
  delta.previous[0] = first[0];
  delta.previous[1] = first[1];
}

DeltaRecord delta_add_frame(DeltaFile& delta, const ScreenFileBytes& current) {
  // The record must be made before previous is overwritten, or each frame would be compared with
  // itself.
  const DeltaRecord record = delta.version == 1 ? add_v1(delta, current) : add_v2(delta, current);
  delta.previous = current;
  delta.has_previous = true;
  return record;
}

bool delta_read(const std::string& bytes, std::vector<ScreenFileBytes>& screens, std::string& fault) {
  screens.clear();
  int version = 0;
  // The length test covers the whole header, so the count and registers below are read without
  // checks of their own.
  if (bytes.size() >= DELTA_HEADER_BYTES && bytes.compare(0, DELTA_MAGIC_BYTES, DELTA_MAGIC_V1) == 0) version = 1;
  if (bytes.size() >= DELTA_HEADER_BYTES && bytes.compare(0, DELTA_MAGIC_BYTES, DELTA_MAGIC_V2) == 0) version = 2;
  if (version == 0) {
    fault = "no \"TESSERA-DELTA 1\" or \"TESSERA-DELTA 2\" magic line";
    return false;
  }
  std::size_t at = DELTA_MAGIC_BYTES;
  std::uint32_t frames = 0;
  for (int shift = 0; shift < 32; shift += 8)
    frames |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at++])) << shift;
  // Carried from frame to frame: a record changes only what it names, and the rest shows through
  // from the frame before.
  ScreenFileBytes screen{};
  screen[0] = static_cast<std::uint8_t>(bytes[at++]);
  screen[1] = static_cast<std::uint8_t>(bytes[at++]);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const bool read = version == 1 ? read_v1_frame(bytes, at, f, screen, fault) : read_v2_frame(bytes, at, f, screen, fault);
    if (!read) return false;
    // Frames read before a fault remain in screens, so its contents are the full sequence only
    // when the result is true.
    screens.push_back(screen);
  }
  // Leftover bytes mean that the header's count and the records disagree.
  if (at != bytes.size()) {
    fault = "bytes after the last frame";
    return false;
  }
  return true;
}
