// Steady cells cannot drift: on a fade to black, every kept cell shows a
// drawing whose source lies within the threshold of the frame's own picture,
// so that, by the triangle inequality of the weighted distance, the error of
// what a kept cell shows is at most (sqrt(e) + sqrt(T))^2, e being the error
// its drawing had against the source it was drawn from. A cell compared only
// with the frame before would keep an early, bright drawing to the end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "colour/colour_distance.h"
#include "colour/linear_image.h"
#include "colour/palette.h"
#include "sequence/frame_drawing.h"
#include "image/image.h"
#include "support/temp_dir.h"

namespace {

constexpr int FRAMES = 8;
constexpr std::size_t PIXEL_BYTES = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT * CHANNELS;

std::vector<std::uint8_t> sample_rgb() {
  const std::string file = read_file(TESSERA_SAMPLE_PPM);
  const std::string pixels = file.substr(file.size() - PIXEL_BYTES);
  return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
}

// The colour number a preview pixel shows, found by its RGB in the palette.
int colour_at(const Image& preview, int x, int y) {
  const std::uint8_t* p = &preview.rows[y][CHANNELS * x];
  for (int n = 0; n < COLOUR_COUNT; ++n)
    if (std::memcmp(p, palette_rgb[n].data(), CHANNELS) == 0) return n;
  return -1;
}

// Per cell: the error of what the preview shows against a working picture.
using CellErrors = std::vector<double>;  // 28 x 36, column-major
CellErrors cell_errors(const Image& preview, const LinearImage& linear) {
  CellErrors errors(SCREEN_COLUMNS * SCREEN_ROWS, 0.0);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const int n = colour_at(preview, x, y);
      EXPECT_GE(n, 0);
      if (n < 0) return errors;
      errors[static_cast<std::size_t>((x / CELL_SIZE) * SCREEN_ROWS + y / CELL_SIZE)] +=
          colour_distance(&linear[y][CHANNELS * x], palette_linear[n].data());
    }
  return errors;
}

double cell_distance(const LinearImage& a, const LinearImage& b, int c, int r) {
  double d = 0.0;
  for (int y = CELL_SIZE * r; y < CELL_SIZE * (r + 1); ++y)
    for (int x = CELL_SIZE * c; x < CELL_SIZE * (c + 1); ++x) d += colour_distance(&a[y][CHANNELS * x], &b[y][CHANNELS * x]);
  return d;
}

TEST(SteadyCells, KeptDrawingsStayWithinTheThresholdOfAFadeToBlack) {
  const std::vector<std::uint8_t> sample = sample_rgb();
  std::vector<LinearImage> sources;
  std::vector<std::vector<std::uint8_t>> frames;
  for (int k = 0; k < FRAMES; ++k) {
    std::vector<std::uint8_t> rgb(sample.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(sample[i] * (FRAMES - 1 - k) / (FRAMES - 1));
    ImagePtr picture = picture_from_rgb(rgb.data());
    ASSERT_NE(picture, nullptr);
    sources.push_back(linear_image_new());
    linearise_image(*picture, sources.back());
    frames.push_back(std::move(rgb));
  }
  for (const std::uint64_t threshold : {1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull}) {
    SCOPED_TRACE(testing::Message() << "--steady " << threshold);
    FrameWork work;
    work.colours = {0, 0, 2};
    work.steady = threshold;
    SteadyState steady;
    // For each cell: the frame its drawing was made in, and its error then.
    std::vector<int> drawn_at(SCREEN_COLUMNS * SCREEN_ROWS, 0);
    std::vector<double> error_then(SCREEN_COLUMNS * SCREEN_ROWS, 0.0);
    int kept_at_the_end = 0;
    SummedTotal last_drawn = -1;
    for (int k = 0; k < FRAMES; ++k) {
      const std::optional<FrameDrawing> drawn = frame_draw(frames[static_cast<std::size_t>(k)], work, &steady);
      ASSERT_TRUE(drawn.has_value());
      const CellErrors now = cell_errors(*drawn->conversion.preview, sources[static_cast<std::size_t>(k)]);
      // Each cell's error is a whole number below 2^49, and so is each
      // double; their sum is added as integers.
      SummedTotal total = 0;
      for (const double e : now) total += static_cast<SummedTotal>(e);
      EXPECT_TRUE(total == drawn->drawn) << "frame " << k << ": the drawn error reported is not that of the preview";
      last_drawn = total;
      for (int c = 0; c < SCREEN_COLUMNS; ++c)
        for (int r = 0; r < SCREEN_ROWS; ++r) {
          const auto cell = static_cast<std::size_t>(c * SCREEN_ROWS + r);
          if (!drawn->steady_cells.cell[c][r]) {
            drawn_at[cell] = k;
            error_then[cell] = now[cell];
            continue;
          }
          const double change = cell_distance(sources[static_cast<std::size_t>(drawn_at[cell])],
                                               sources[static_cast<std::size_t>(k)], c, r);
          ASSERT_LE(change, static_cast<double>(threshold))
              << "frame " << k << ", cell " << c << "," << r << " keeps the drawing of frame " << drawn_at[cell];
          // Rows below the picture are black in every frame and drawn alike,
          // so the bound holds over the picture's pixels.
          const double bound = std::pow(std::sqrt(error_then[cell]) + std::sqrt(static_cast<double>(threshold)), 2);
          EXPECT_LE(now[cell], bound * (1 + 1e-12)) << "frame " << k << ", cell " << c << "," << r;
          if (k == FRAMES - 1) ++kept_at_the_end;
        }
    }
    // Black drawn alone on a black background has no error; at the least
    // threshold the fade ends there too.
    if (threshold == 1000000000ull) {
      EXPECT_TRUE(last_drawn == 0);
    }
    // The test means something only where cells were kept to the end.
    EXPECT_GT(kept_at_the_end, 0);
  }
}

}  // namespace
