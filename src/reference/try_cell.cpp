/*
 * Draws one cell row by row with error diffusion straight downwards. Each pixel's target is the
 * picture value plus the error left by the pixel above; the nearest permitted colour is chosen,
 * and what it misses goes to the next row. Bitmap and preview are written on every call, but the
 * colour byte is left for the caller to store.
 */
#include "reference/try_cell.h"

#include "colour/colour_distance.h"
#include "colour/palette.h"

double try_cell(ScreenImage& screen, Image& preview, const LinearImage& picture, ColumnCarry& carry,
                std::int32_t x, std::int32_t y, std::int32_t trial, int bck, int colour_byte, int brd,
                int aux) noexcept {
  // Rows work on a copy, so a trial can be repeated with another colour byte from the same
  // starting carry.
  ColumnCarry w = carry;
  double cell_error = 0.0;
  const int c = x / CELL_SIZE;
  // The order matters: choice indexes this list, the two-colour branch uses just the first two
  // entries, and ties go to the lower index.
  const int cand[4] = {bck, colour_byte & CHARACTER_COLOUR_MASK, brd, aux};
  const bool multicolour = (colour_byte & MULTICOLOUR_BIT) != 0;

  for (int r = 0; r < CELL_SIZE; ++r) {
    std::uint8_t bitmap = 0;
    std::int32_t v[CELL_SIZE][CHANNELS];
    const std::int32_t* chosen[CELL_SIZE];
    const std::int32_t* row = picture[y + r];
    for (int k = 0; k < CELL_SIZE; ++k) {
      for (int ch = 0; ch < CHANNELS; ++ch) {
        std::int32_t t = row[CHANNELS * (x + k) + ch] + w[k][ch];
        // The clamped value is both scored and used for the next carry, so error beyond the range
        // is dropped instead of building up down the column.
        if (t < 0) t = 0;
        if (t > LINEAR_MAX) t = LINEAR_MAX;
        v[k][ch] = t;
      }
    }
    if (multicolour) {
      for (int p = 0; p < CELL_SIZE / 2; ++p) {
        double best = PAIR_SCORE_BOUND;
        int choice = 0;
        for (int i = 0; i < 4; ++i) {
          const std::int32_t* colour = palette_linear[cand[i]].data();
          // Two neighbouring pixels share one colour here, so they are scored together.
          const double score = colour_distance(v[2 * p], colour) + colour_distance(v[2 * p + 1], colour);
          if (best > score) {
            best = score;
            choice = i;
          }
        }
        cell_error += best;
        // Each pair shifts the earlier ones left by two, so the leftmost pair ends in the top
        // bits.
        bitmap = static_cast<std::uint8_t>((bitmap << 2) + MULTICOLOUR_CODE[choice]);
        set_preview_pixel(preview, x + 2 * p, y + r, cand[choice]);
        set_preview_pixel(preview, x + 2 * p + 1, y + r, cand[choice]);
        chosen[2 * p] = chosen[2 * p + 1] = palette_linear[cand[choice]].data();
      }
    } else {
      for (int k = 0; k < CELL_SIZE; ++k) {
        double best = PIXEL_SCORE_BOUND;
        int choice = 0;
        double d = colour_distance(v[k], palette_linear[cand[0]].data());
        if (best > d) {
          best = d;
          choice = 0;
        }
        d = colour_distance(v[k], palette_linear[cand[1]].data());
        if (best > d) {
          best = d;
          choice = 1;
        }
        cell_error += best;
        // A set bit means the cell's own colour: choices 0, 1, 1, 0, 0, 0, 0, 0 give 96.
        bitmap = static_cast<std::uint8_t>((bitmap << 1) + choice);
        set_preview_pixel(preview, x + k, y + r, cand[choice]);
        chosen[k] = palette_linear[cand[choice]].data();
      }
    }
    screen.bytes[bitmap_offset(c, y + r)] = bitmap;
    // A target of 1000 drawn with a colour of 700 hands 300 to the pixel below.
    for (int k = 0; k < CELL_SIZE; ++k)
      for (int ch = 0; ch < CHANNELS; ++ch) w[k][ch] = v[k][ch] - chosen[k][ch];
  }
  if (trial == 0) carry = w;
  return cell_error;
}
