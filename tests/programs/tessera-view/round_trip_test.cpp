// tessera, then tessera-view on its screen file: rows 0 to 282 of the viewer's
// PPM are, byte for byte, the preview tessera wrote beside the screen file,
// and its PNG holds the same pixels. Each picture is one whole conversion, so
// there are few of them, chosen to reach different corners of the search:
// the sample, noise, a gradient, flat colours, and a picture made of display
// colours in double-wide pixels, where brd and aux must win cells.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

using view_test::Picture;

constexpr int WIDTH = e2e::PICTURE_WIDTH;
constexpr int HEIGHT = e2e::PICTURE_HEIGHT;
constexpr std::size_t PREVIEW_HEADER_BYTES = 15;  // "P6\n224 283\n255\n"

using PixelFunction = std::function<e2e::Rgb(int x, int y)>;

std::string picture_file(const PixelFunction& pixel) {
  std::string file = e2e::p6_header(WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const e2e::Rgb rgb = pixel(x, y);
      file.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    }
  return file;
}

std::string noise_picture() {
  std::mt19937 random(20261223);
  return picture_file([&](int, int) {
    return e2e::Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random())};
  });
}

std::string gradient_picture() {
  return picture_file([](int x, int y) {
    return e2e::Rgb{static_cast<std::uint8_t>(x * 255 / (WIDTH - 1)), static_cast<std::uint8_t>(y * 255 / (HEIGHT - 1)),
                    static_cast<std::uint8_t>((x + y) * 255 / (WIDTH + HEIGHT - 2))};
  });
}

// Rectangles of colours that are not display colours, their edges off the
// cell grid, on a mid grey.
std::string flat_picture() {
  struct Box {
    int x0, y0, x1, y1;
    e2e::Rgb colour;
  } boxes[] = {
      {13, 10, 110, 95, {140, 90, 40}},   {60, 70, 200, 180, {30, 120, 110}}, {5, 150, 90, 270, {250, 200, 10}},
      {120, 200, 219, 281, {90, 20, 130}}, {150, 5, 223, 60, {200, 200, 200}},
  };
  return picture_file([&](int x, int y) {
    e2e::Rgb colour{128, 128, 128};
    for (const Box& b : boxes)
      if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) colour = b.colour;
    return colour;
  });
}

// Display colours only. In the left half each double-wide pixel is, at
// random, blue (6), red (2), light green (13) or the cell's own colour; no
// combination but bck 6, brd 2, aux 13 shows those cells without error, and
// only multicolour cells can. In the right half single pixels alternate
// between blue and a cell colour, which only a hires cell shows.
constexpr int PALETTE_BCK = 6;
constexpr int PALETTE_BRD = 2;
constexpr int PALETTE_AUX = 13;
std::string palette_picture() {
  std::mt19937 random(7);
  const int cell_colours[] = {0, 1, 3, 4, 5, 7};  // 0-7 without bck and brd
  std::vector<int> codes(WIDTH / 2 * HEIGHT);
  for (int& code : codes) code = static_cast<int>(random() % 4);
  return picture_file([&](int x, int y) {
    const int cell_colour = cell_colours[(x / 8 * 5 + y / 8 * 3) % 6];
    int colour = PALETTE_BCK;
    if (x < WIDTH / 2) {
      const int by_code[4] = {PALETTE_BCK, PALETTE_BRD, cell_colour, PALETTE_AUX};
      colour = by_code[codes[static_cast<std::size_t>(y) * (WIDTH / 2) + x / 2]];
    } else if ((x + y) % 2 == 0) {
      colour = cell_colour;
    }
    return e2e::PALETTE[colour];
  });
}

struct RoundTripCase {
  const char* name;
  std::function<std::string()> make;
  bool brd_and_aux_must_show;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// How often the screen file shows brd and aux in multicolour cells, decoded
// from its bytes by the layout, where either differs from bck.
struct CodeUse {
  int brd_pixels = 0;
  int aux_pixels = 0;
};
CodeUse code_use(const std::string& screen) {
  CodeUse use;
  const int bck = static_cast<std::uint8_t>(screen[1]) >> 4;
  const int brd = static_cast<std::uint8_t>(screen[1]) & 7;
  const int aux = static_cast<std::uint8_t>(screen[0]) >> 4;
  for (int y = 0; y < e2e::SCREEN_PIXEL_ROWS; ++y)
    for (int c = 0; c < e2e::SCREEN_COLUMNS; ++c) {
      const int colour_byte = static_cast<std::uint8_t>(screen[e2e::COLOUR_OFFSET + 28 * (y / 8) + c]);
      if ((colour_byte & 8) == 0) continue;
      const int bits = static_cast<std::uint8_t>(screen[e2e::BITMAP_OFFSET + 288 * c + y]);
      for (int p = 0; p < 4; ++p) {
        const int code = (bits >> (6 - 2 * p)) & 3;
        if (code == 1 && brd != bck) ++use.brd_pixels;
        if (code == 3 && aux != bck && aux != brd) ++use.aux_pixels;
      }
    }
  return use;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ViewerRowsEqualThePreviewAndThePngEqualsThePpm) {
  TempDir dir;
  write_file(dir.file("in.ppm"), GetParam().make());
  const ProcessResult converted =
      run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  ASSERT_EQ(converted.exit_status, 0) << converted.standard_error;
  const std::string preview = read_file(dir.file("preview.ppm"));
  const std::string screen = read_file(dir.file("screen.bin"));
  ASSERT_EQ(preview.size(), e2e::PREVIEW_FILE_SIZE);
  ASSERT_TRUE(e2e::is_well_formed_screen_file(screen));

  for (const char* output : {"view.ppm", "view.png"}) {
    const ProcessResult viewed = view_test::run_view({dir.file("screen.bin"), dir.file(output)});
    ASSERT_EQ(viewed.exit_status, 0) << output << ": " << viewed.standard_error;
    EXPECT_EQ(viewed.standard_output, "");
    EXPECT_EQ(viewed.standard_error, "");
  }
  const std::string view_ppm = read_file(dir.file("view.ppm"));
  const std::string header = e2e::p6_header(view_test::SCREEN_WIDTH, view_test::SCREEN_HEIGHT);
  ASSERT_EQ(view_ppm.compare(0, header.size(), header), 0);
  ASSERT_EQ(view_ppm.size(), header.size() + std::size_t{224} * 288 * 3);

  // Rows 0 to 282, byte for byte.
  const std::size_t picture_bytes = e2e::PREVIEW_FILE_SIZE - PREVIEW_HEADER_BYTES;
  const std::string viewed_rows = view_ppm.substr(header.size(), picture_bytes);
  const std::string preview_rows = preview.substr(PREVIEW_HEADER_BYTES);
  ASSERT_EQ(viewed_rows.size(), preview_rows.size());
  for (std::size_t i = 0; i < picture_bytes; ++i)
    ASSERT_EQ(viewed_rows[i], preview_rows[i]) << "byte " << i << ": pixel (" << i / 3 % 224 << ", " << i / 3 / 224
                                               << ")";

  // Rows 283 to 287, which the preview leaves out, as the layout decodes them.
  const std::optional<Picture> ppm = view_test::parse_ppm(view_ppm);
  ASSERT_TRUE(ppm.has_value());
  for (int y = HEIGHT; y < e2e::SCREEN_PIXEL_ROWS; ++y)
    for (int x = 0; x < WIDTH; ++x)
      ASSERT_EQ(ppm->pixel(x, y), e2e::decode_screen_pixel(screen, x, y)) << "pixel (" << x << ", " << y << ")";

  const std::optional<Picture> png = view_test::read_png(dir.file("view.png"));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, ppm->width);
  EXPECT_EQ(png->height, ppm->height);
  EXPECT_TRUE(png->rgb == ppm->rgb) << "the PNG and the PPM differ";

  if (GetParam().brd_and_aux_must_show) {
    // The one combination that shows the picture without error.
    EXPECT_EQ(static_cast<std::uint8_t>(screen[0]), PALETTE_AUX << 4);
    EXPECT_EQ(static_cast<std::uint8_t>(screen[1]), PALETTE_BCK << 4 | 8 | PALETTE_BRD);
    const CodeUse use = code_use(screen);
    EXPECT_GT(use.brd_pixels, 0) << "no multicolour pixel shows brd";
    EXPECT_GT(use.aux_pixels, 0) << "no multicolour pixel shows aux";
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip,
                         ::testing::Values(RoundTripCase{"sample", [] { return read_file(TESSERA_SAMPLE_PPM); }, false},
                                           RoundTripCase{"noise", noise_picture, false},
                                           RoundTripCase{"gradient", gradient_picture, false},
                                           RoundTripCase{"flat_colours", flat_picture, false},
                                           RoundTripCase{"display_colours_double_wide", palette_picture, true}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

}  // namespace
