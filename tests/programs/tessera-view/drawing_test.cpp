// ctest label: files
// What tessera-view draws from a screen file made to order: every pixel as
// the layout decodes it, the border around it and the scaling, in both
// formats; a PNG that is 8-bit RGB.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_helpers.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

using view_test::Picture;

constexpr int BCK = 11;
constexpr int BRD = 5;
constexpr int AUX = 14;

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = view_test::noise_screen_file(99, BCK, BRD, AUX);
    write_file(dir_.file("screen.bin"), screen_);
  }

  // Runs the viewer and reads back its output, which must have been written.
  std::optional<Picture> view(const std::vector<std::string>& options, const std::string& output) {
    std::vector<std::string> args = options;
    args.push_back(dir_.file("screen.bin"));
    args.push_back(dir_.file(output));
    const ProcessResult r = view_test::run_view(args);
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(r.standard_error, "");
    // By its contents, so that a file in the wrong format shows.
    const std::string bytes = read_file(dir_.file(output));
    if (view_test::png_header(bytes)) return view_test::read_png(dir_.file(output));
    return view_test::parse_ppm(bytes);
  }

  // The pixel (x, y) of the output for a border and a scale: the border
  // colour around the decoded screen, every pixel scale x scale times.
  auto expected(int border, int scale) const {
    return [this, border, scale](int x, int y) {
      const int sx = x / scale - border;
      const int sy = y / scale - border;
      if (sx < 0 || sx >= 224 || sy < 0 || sy >= 288) return e2e::PALETTE[BRD];
      return e2e::decode_screen_pixel(screen_, sx, sy);
    };
  }

  TempDir dir_;
  std::string screen_;
};

TEST_F(Drawing, TheWholeScreenByDefault) {
  for (const char* output : {"out.ppm", "out.png"}) {
    SCOPED_TRACE(output);
    const std::optional<Picture> picture = view({}, output);
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(view_test::every_pixel_is(*picture, 224, 288, expected(0, 1)));
  }
}

TEST_F(Drawing, BorderAroundTheScreenThenScaling) {
  struct Case {
    std::vector<std::string> options;
    int border, scale;
  } cases[] = {
      {{"--border", "5", "--scale", "3"}, 5, 3},
      {{"--scale=2", "--border=1"}, 1, 2},
      {{"--border", "64"}, 64, 1},
      {{"--border", "0", "--scale", "1"}, 0, 1},
  };
  for (const Case& c : cases) {
    for (const char* output : {"out.ppm", "out.png"}) {
      SCOPED_TRACE(testing::Message() << output << " border " << c.border << " scale " << c.scale);
      const std::optional<Picture> picture = view(c.options, output);
      ASSERT_TRUE(picture.has_value());
      EXPECT_TRUE(view_test::every_pixel_is(*picture, (224 + 2 * c.border) * c.scale, (288 + 2 * c.border) * c.scale,
                                            expected(c.border, c.scale)));
    }
  }
}

TEST_F(Drawing, LargestScaleAndBorder) {
  const std::optional<Picture> picture = view({"--scale", "16", "--border", "64"}, "out.png");
  ASSERT_TRUE(picture.has_value());
  EXPECT_TRUE(view_test::every_pixel_is(*picture, 352 * 16, 416 * 16, expected(64, 16)));
}

TEST_F(Drawing, OptionsMayFollowTheNamesAndDoubleDashEndsThem) {
  const std::optional<Picture> plain = view({}, "plain.ppm");  // to compare the dashed names with
  ASSERT_TRUE(plain.has_value());
  const ProcessResult r = view_test::run_view({dir_.file("screen.bin"), "--border", "2", dir_.file("b.ppm")});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  const std::optional<Picture> bordered = view_test::parse_ppm(read_file(dir_.file("b.ppm")));
  ASSERT_TRUE(bordered.has_value());
  EXPECT_TRUE(view_test::every_pixel_is(*bordered, 228, 292, expected(2, 1)));

  // A name that starts with a dash, after "--".
  write_file(dir_.file("-screen.bin"), screen_);
  const ProcessResult dashed = run_process(TESSERA_VIEW_BINARY, {"--", "-screen.bin", "-out.ppm"}, dir_.path().string());
  ASSERT_EQ(dashed.exit_status, 0) << dashed.standard_error;
  EXPECT_EQ(read_file(dir_.file("-out.ppm")), read_file(dir_.file("plain.ppm")));
}

TEST_F(Drawing, PngIsEightBitRgbAndPpmHasThePreviewHeader) {
  ASSERT_TRUE(view({"--border", "3"}, "out.png").has_value());
  const std::optional<view_test::PngHeader> header = view_test::png_header(read_file(dir_.file("out.png")));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->colour_type, 2);  // truecolour, no alpha
  EXPECT_EQ(header->interlace, 0);

  ASSERT_TRUE(view({"--border", "3"}, "out.ppm").has_value());
  EXPECT_EQ(read_file(dir_.file("out.ppm")).rfind("P6\n230 294\n255\n", 0), 0u);
}

TEST_F(Drawing, EndingsAreReadWithoutRegardToCase) {
  const std::optional<Picture> png = view({}, "OUT.PNG");
  ASSERT_TRUE(png.has_value());
  EXPECT_TRUE(view_test::png_header(read_file(dir_.file("OUT.PNG"))).has_value());
  EXPECT_TRUE(view_test::every_pixel_is(*png, 224, 288, expected(0, 1)));
  const std::optional<Picture> ppm = view({}, "Out.Ppm");
  ASSERT_TRUE(ppm.has_value());
  EXPECT_EQ(read_file(dir_.file("Out.Ppm")).rfind("P6\n", 0), 0u);
  EXPECT_TRUE(ppm->rgb == png->rgb);
}

}  // namespace
