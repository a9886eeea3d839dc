#pragma once
// What the tests of tessera-view share: running it, reading back what it
// wrote (PPM by its layout, PNG through libpng), and screen files made to order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"

namespace view_test {

constexpr int SCREEN_WIDTH = 224;
constexpr int SCREEN_HEIGHT = 288;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  e2e::Rgb pixel(int x, int y) const;
};

ProcessResult run_view(const std::vector<std::string>& args, long long limit_file_bytes = 0);

// Runs program as the unprivileged user when the tests run as root (only
// root can switch users, and only root needs to: file modes bind everyone
// else already), as the tests' own user otherwise.
ProcessResult run_unprivileged(const std::string& program, const std::vector<std::string>& args);

// A copy of tessera-view in a fresh folder that the unprivileged user can
// enter, for the cases run as that user. The build itself may lie where that
// user cannot reach it: a checkout in a home folder or in a `mktemp -d`
// folder (mode 0700) is closed to everyone else. The folder is made, mode
// 0755, in the first of the temporary folders where the copy runs as that
// user (one mounted noexec, say, is passed over); a case's files go in it
// too, so that only the file modes the case sets stand in the way.
class SharedViewer {
 public:
  SharedViewer();
  ~SharedViewer();
  SharedViewer(const SharedViewer&) = delete;
  SharedViewer& operator=(const SharedViewer&) = delete;

  // Empty when no temporary folder would do; refusals() then says why.
  const std::string& binary() const { return binary_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& refusals() const { return refusals_; }

 private:
  std::filesystem::path folder_;
  std::string binary_;
  std::string refusals_;
};

// A P6 file with the three-line header "P6\nW H\n255\n" and nothing after the
// pixels; nothing for anything else.
std::optional<Picture> parse_ppm(const std::string& bytes);

// The pixels of a PNG file as 8-bit RGB, through libpng.
std::optional<Picture> read_png(const std::string& path);

// The bit depth and colour type of a PNG file's header chunk: 8 and 2 for
// 8-bit RGB.
struct PngHeader {
  int bit_depth = -1;
  int colour_type = -1;
  int interlace = -1;
};
std::optional<PngHeader> png_header(const std::string& bytes);

// A valid screen file: seeded noise in the bitmap, colour bytes 0 to 15.
std::string noise_screen_file(std::uint32_t seed, int bck, int brd, int aux);

// Every pixel of a picture equals expected(x, y); says where it does not.
template <typename Expected>
::testing::AssertionResult every_pixel_is(const Picture& picture, int width, int height, Expected expected) {
  if (picture.width != width || picture.height != height)
    return ::testing::AssertionFailure() << "the picture is " << picture.width << " x " << picture.height << ", not "
                                         << width << " x " << height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const e2e::Rgb want = expected(x, y);
      const e2e::Rgb got = picture.pixel(x, y);
      if (got != want)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int{got[0]} << " "
                                             << int{got[1]} << " " << int{got[2]} << ", not " << int{want[0]}
                                             << " " << int{want[1]} << " " << int{want[2]};
    }
  return ::testing::AssertionSuccess();
}

}  // namespace view_test
