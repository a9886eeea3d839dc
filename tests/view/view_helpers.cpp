/*
 * Runs the viewer binary for the tests and turns what it writes into values they can compare. PPM
 * bytes and PNG files both end up as a Picture of packed RGB, three bytes a pixel, so one pixel
 * lookup serves either format. Input that does not parse comes back as nullopt instead of a
 * partial picture. Screen files for input are made from a seed.
 */
#include "view_helpers.h"

#include <png.h>

#include <random>

namespace view_test {

// Nothing checks x and y, so they must lie inside the picture. With width 10, pixel (2, 1) starts
// at (10 + 2) * 3 = 36.
e2e::Rgb Picture::pixel(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

ProcessResult run_view(const std::vector<std::string>& args, long long limit_file_bytes) {
  return run_process(TESSERA_VIEW_BINARY, args, "", limit_file_bytes);
}

std::optional<Picture> parse_ppm(const std::string& bytes) {
  if (bytes.compare(0, 3, "P6\n") != 0) return std::nullopt;
  std::size_t at = 3;
  // Reads digits from at and steps past the end character. Six digits at most keep value within
  // int; a seventh is met where end should be and fails the parse.
  const auto number = [&](char end) -> std::optional<int> {
    int value = 0;
    std::size_t digits = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 6) {
      value = value * 10 + (bytes[at++] - '0');
      ++digits;
    }
    if (digits == 0 || at >= bytes.size() || bytes[at] != end) return std::nullopt;
    ++at;
    return value;
  };
  const std::optional<int> width = number(' ');
  if (!width) return std::nullopt;
  const std::optional<int> height = number('\n');
  if (!height || bytes.compare(at, 4, "255\n") != 0) return std::nullopt;
  at += 4;
  const std::size_t pixels = static_cast<std::size_t>(*width) * *height * 3;
  // The size must match exactly, so both a short picture and trailing bytes are refused.
  if (bytes.size() - at != pixels) return std::nullopt;
  Picture picture{*width, *height, std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at), bytes.end())};
  return picture;
}

std::optional<Picture> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height),
                  std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, as pixel() expects.
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

std::optional<PngHeader> png_header(const std::string& bytes) {
  // The signature, then the IHDR chunk: length, "IHDR", width, height, bit
  // depth, colour type, compression, filter, interlace.
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  // 33 bytes are the 8 of the signature plus a whole IHDR chunk (4 + 4 + 13 + 4), so the fixed
  // indexes below stay in range.
  if (bytes.size() < 33 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  return PngHeader{static_cast<std::uint8_t>(bytes[24]), static_cast<std::uint8_t>(bytes[25]),
                   static_cast<std::uint8_t>(bytes[28])};
}

std::string noise_screen_file(std::uint32_t seed, int bck, int brd, int aux) {
  // The standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
  std::mt19937 random(seed);
  std::string file;
  file += static_cast<char>(aux << 4);
  // brd must stay within 0 to 7 or it runs into the bits above: bck 2 and brd 5 give 0x2D.
  file += static_cast<char>(bck << 4 | 8 | brd);
  for (std::size_t i = e2e::BITMAP_OFFSET; i < e2e::COLOUR_OFFSET; ++i) file += static_cast<char>(random() & 0xff);
  for (std::size_t i = e2e::COLOUR_OFFSET; i < e2e::SCREEN_FILE_SIZE; ++i) file += static_cast<char>(random() & 15);
  return file;
}

}  // namespace view_test
