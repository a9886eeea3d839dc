/*
 * Turns linear-light pixels into bitmap bytes, passing each pixel's colour error on to pixels not
 * yet drawn. dither_pass walks the lines and their cells, and dither_cell_row draws the 8 pixels
 * of one cell on one line. Both work on two shared rows of error sums: cur_errors for the line
 * being drawn, next_errors for the line below. The colour bytes in screen and the linear palette
 * must be in place first, since the candidates come from them. Cells must be drawn in the
 * direction dir gives, because each leaves error for the cell ahead.
 */
#include "dither/dither.h"

#include "colour/colour_distance.h"
#include "colour/palette.h"

namespace {

// Floyd-Steinberg shares, in sixteenths.
constexpr std::int32_t SHARE_AHEAD = 7;
constexpr std::int32_t SHARE_BELOW_BEHIND = 3;
constexpr std::int32_t SHARE_BELOW = 5;
constexpr std::int32_t SHARE_BELOW_AHEAD = 1;

using Triple = std::array<std::int32_t, CHANNELS>;

// The candidate (background, character, border, auxiliary) a multicolour
// bit pair stands for: MULTICOLOUR_CODE read backwards.
constexpr int CANDIDATE_OF_CODE[4] = {0, 2, 1, 3};
// Steady cells are decoded with one table and encoded with the other, so they must be inverses, or
// a kept bitmap would change when it is written back.
static_assert(MULTICOLOUR_CODE[CANDIDATE_OF_CODE[0]] == 0 && MULTICOLOUR_CODE[CANDIDATE_OF_CODE[1]] == 1 &&
              MULTICOLOUR_CODE[CANDIDATE_OF_CODE[2]] == 2 && MULTICOLOUR_CODE[CANDIDATE_OF_CODE[3]] == 3);

// The picture value plus the diffused error, rounded from sixteenths (the
// shift floors, so +8 rounds half up) and clamped before it is scored.
Triple corrected_value(const std::int32_t* row, int p, const Triple& sums) noexcept {
  Triple v;
  for (int ch = 0; ch < CHANNELS; ++ch) {
    // A sum of 700 adds 44 (708 >> 4), and one of -9 takes away 1. Error cut off by the clamp is
    // lost, because the callers measure the new error from the clamped value.
    std::int32_t t = row[CHANNELS * p + ch] + ((sums[ch] + 8) >> 4);
    if (t < 0) t = 0;
    if (t > LINEAR_MAX) t = LINEAR_MAX;
    v[ch] = t;
  }
  return v;
}

Triple difference(const Triple& a, const std::int32_t* b) noexcept {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

void add_share(Triple& entry, std::int32_t weight, const Triple& e) noexcept {
  // Products are summed undivided. The four shares add up to 16, so the whole error is handed on,
  // and rounding happens once, when a pixel is corrected.
  for (int ch = 0; ch < CHANNELS; ++ch) entry[ch] += weight * e[ch];
}

// The second pixel of a pair, corrected with the first one's 7/16 share.
Triple second_of_pair(const std::int32_t* row, int p2, const Triple& sums, const Triple& e1) noexcept {
  // Works on a copy, so trying one candidate leaves no trace in the error row for the next.
  Triple a = sums;
  add_share(a, SHARE_AHEAD, e1);
  return corrected_value(row, p2, a);
}

}  // namespace

void dither_cell_row(ScreenImage& screen, const LinearImage& linear, std::int32_t x, std::int32_t y,
                     std::int32_t dir, ErrorRow& cur_errors, ErrorRow& next_errors, const GlobalColours& colours,
                     bool steady) noexcept {
  const auto [bck, brd, aux] = colours;
  const int column = x / CELL_SIZE;
  const int m = screen.bytes[colour_offset(column, y / CELL_SIZE)];
  // The order fixes what choice means: a cell without the multicolour bit uses only entries 0 and
  // 1, so there choice is also the bitmap bit.
  const int cand[4] = {bck, m & CHARACTER_COLOUR_MASK, brd, aux};
  const std::int32_t* row = linear[y];
  // Read before the end of the function overwrites the same byte; only a steady cell uses it.
  const std::uint8_t given = screen.bytes[bitmap_offset(column, y)];
  std::uint8_t bitmap = 0;

  if ((m & MULTICOLOUR_BIT) == 0) {
    for (int step = 0; step < CELL_SIZE; ++step) {
      // k counts from the left edge whatever the direction, so pixel k always lands in bit 7 - k;
      // going left, step 0 is k = 7, bit 0.
      const int k = dir > 0 ? step : CELL_SIZE - 1 - step;
      const int p = x + k;
      // The + 1 skips the left guard entry. Pixels 0 to 223 use entries 1 to 224, so shares pushed
      // past either edge fall in entries 0 or 225, which are never read.
      const Triple v = corrected_value(row, p, cur_errors[p + 1]);
      double best = PIXEL_SCORE_BOUND;
      int choice = steady ? (given >> (7 - k)) & 1 : 0;
      for (int i = 0; i < 2 && !steady; ++i) {
        const double d = colour_distance(v.data(), palette_linear[cand[i]].data());
        if (best > d) {
          best = d;
          choice = i;
        }
      }
      bitmap = static_cast<std::uint8_t>(bitmap | (choice << (7 - k)));
      const Triple e = difference(v, palette_linear[cand[choice]].data());
      // Goes into the current row, so the next step, or the next cell in this direction, picks it
      // up.
      add_share(cur_errors[p + 1 + dir], SHARE_AHEAD, e);
      add_share(next_errors[p + 1 - dir], SHARE_BELOW_BEHIND, e);
      add_share(next_errors[p + 1], SHARE_BELOW, e);
      add_share(next_errors[p + 1 + dir], SHARE_BELOW_AHEAD, e);
    }
  } else {
    for (int step = 0; step < CELL_SIZE / 2; ++step) {
      const int q = dir > 0 ? step : CELL_SIZE / 2 - 1 - step;
      // p1 is the pixel met first in the drawing direction: with x = 0, q = 3 and dir = -1, p1 is
      // 7 and p2 is 6.
      const int p1 = dir > 0 ? x + 2 * q : x + 2 * q + 1;
      const int p2 = p1 + dir;
      const Triple cv1 = corrected_value(row, p1, cur_errors[p1 + 1]);
      double best = PAIR_SCORE_BOUND;
      int choice = steady ? CANDIDATE_OF_CODE[(given >> (6 - 2 * q)) & 3] : 0;
      for (int i = 0; i < 4 && !steady; ++i) {
        const std::int32_t* colour = palette_linear[cand[i]].data();
        const Triple e1 = difference(cv1, colour);
        // Both pixels take the same colour, and the second one's value depends on the error the
        // first makes with it, so each candidate needs its own cv2.
        const Triple cv2 = second_of_pair(row, p2, cur_errors[p2 + 1], e1);
        const double score = colour_distance(cv1.data(), colour) + colour_distance(cv2.data(), colour);
        if (best > score) {
          best = score;
          choice = i;
        }
      }
      bitmap = static_cast<std::uint8_t>(bitmap | (MULTICOLOUR_CODE[choice] << (6 - 2 * q)));
      // Worked out again for the final choice: the loop keeps only its index, and a steady cell
      // never ran the loop.
      const std::int32_t* colour = palette_linear[cand[choice]].data();
      const Triple e1 = difference(cv1, colour);
      const Triple cv2 = second_of_pair(row, p2, cur_errors[p2 + 1], e1);
      const Triple e2 = difference(cv2, colour);
      // The first pixel's 7/16 share is not added here, since cv2 already contains it. The
      // remaining shares of both errors overlap below, because p2 is the pixel ahead of p1.
      add_share(cur_errors[p2 + 1 + dir], SHARE_AHEAD, e2);
      add_share(next_errors[p2 + 1 + dir], SHARE_BELOW_AHEAD, e2);
      add_share(next_errors[p2 + 1], SHARE_BELOW, e2);
      add_share(next_errors[p2 + 1], SHARE_BELOW_AHEAD, e1);
      add_share(next_errors[p1 + 1], SHARE_BELOW_BEHIND, e2);
      add_share(next_errors[p1 + 1], SHARE_BELOW, e1);
      add_share(next_errors[p1 + 1 - dir], SHARE_BELOW_BEHIND, e1);
    }
  }
  screen.bytes[bitmap_offset(column, y)] = bitmap;
}

void dither_pass(ScreenImage& screen, const LinearImage& linear, ErrorRow& cur_errors,
                 ErrorRow& next_errors, const GlobalColours& colours, std::uint32_t height,
                 const ProgressSink& progress, const SteadyCells* steady) noexcept {
  const auto [bck, brd, aux] = colours;
  for (std::uint32_t line = 0; line < height; ++line) {
    const int y = static_cast<int>(line);
    progress_line(progress, "Line %d ...\n", y);
    // Serpentine: even lines run right to left, so line 0 starts at the right.
    const int dir = (y % 2 == 1) ? 1 : -1;
    for (int step = 0; step < SCREEN_COLUMNS; ++step) {
      const int column = dir > 0 ? step : SCREEN_COLUMNS - 1 - step;
      // One mark covers all 8 lines of a cell. Without a steady table every cell is chosen afresh.
      const bool given = steady != nullptr && steady->cell[column][y / CELL_SIZE];
      dither_cell_row(screen, linear, CELL_SIZE * column, y, dir, cur_errors, next_errors, {bck, brd, aux},
                      given);
    }
    // What was gathered for the line below becomes the current row, and the gathering row restarts
    // from zero; otherwise old errors would be counted again on later lines.
    cur_errors = next_errors;
    next_errors = ErrorRow{};
  }
}
