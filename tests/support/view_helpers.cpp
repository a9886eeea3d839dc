/*
 * Runs the viewer, as the tests' own user or as an unprivileged one, and decodes the PPM and PNG
 * files it writes into plain RGB pictures for comparison. SharedViewer tries temporary folders in
 * turn until a copy of the program runs from one, and owns that folder until it is destroyed. The
 * parsers answer malformed input with an empty optional, and noise_screen_file makes repeatable
 * input from a seed.
 */
#include "support/view_helpers.h"

#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "support/running_process.h"

namespace view_test {

e2e::Rgb Picture::pixel(int x, int y) const {
  // Pixel (2, 1) of a picture 224 wide starts at byte (224 + 2) * 3 = 678. The coordinates are not
  // checked.
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

ProcessResult run_view(const std::vector<std::string>& args, long long limit_file_bytes) {
  return run_process(TESSERA_VIEW_BINARY, args, "", limit_file_bytes);
}

ProcessResult run_unprivileged(const std::string& program, const std::vector<std::string>& args) {
  StartOptions options;
  options.unprivileged = true;
  RunningProcess process(program, args, options);
  return process.wait();
}

namespace fs = std::filesystem;

SharedViewer::SharedViewer() {
  std::vector<fs::path> candidates;
  std::error_code ignored;
  for (const fs::path& place :
       {fs::temp_directory_path(ignored), fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/dev/shm")})
    if (!place.empty() && std::find(candidates.begin(), candidates.end(), place) == candidates.end())
      candidates.push_back(place);
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& place : candidates) {
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path.
    std::string pattern = (place / "tessera-view-shared-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      refusals_ += "\n  " + place.string() + ": cannot make a folder: " + std::strerror(errno);
      continue;
    }
    folder_ = pattern;
    const fs::path copy = folder_ / "tessera-view";
    std::error_code error;
    // mkdtemp gives the folder mode 0700, which would shut the other user out. Each later step
    // runs only if those before it succeeded, so error keeps the first failure.
    fs::permissions(folder_, open_to_all, error);
    if (!error) fs::copy_file(TESSERA_VIEW_BINARY, copy, error);
    if (!error) fs::permissions(copy, open_to_all, error);
    if (error) {
      refusals_ += "\n  " + folder_.string() + ": " + error.message();
    } else {
      const ProcessResult probe = run_unprivileged(copy.string(), {"--version"});
      // The exact version line is asked for as well as exit status 0, as evidence that the copy
      // itself ran.
      if (probe.exit_status == 0 && probe.standard_output == "tessera-view " TESSERA_VERSION "\n") {
        binary_ = copy.string();
        return;
      }
      refusals_ += "\n  " + copy.string() + " --version as uid " + std::to_string(UNPRIVILEGED_ID) +
                   ": exit status " + std::to_string(probe.exit_status) + ", signal " +
                   std::to_string(probe.signal) + ", standard error '" + probe.standard_error + "'";
    }
    // A refused folder is removed at once and folder_ cleared, so the destructor has nothing left
    // to delete if every place fails.
    fs::remove_all(folder_, error);
    folder_.clear();
  }
}

SharedViewer::~SharedViewer() {
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::optional<Picture> parse_ppm(const std::string& bytes) {
  if (bytes.compare(0, 3, "P6\n") != 0) return std::nullopt;
  std::size_t at = 3;
  const auto number = [&](char end) -> std::optional<int> {
    int value = 0;
    std::size_t digits = 0;
    // At most six digits keep value below 1000000, within int; a seventh digit is then met where
    // the end character should be, and the number is refused.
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
  // Widened before multiplying, since 999999 * 999999 would overflow int.
  const std::size_t pixels = static_cast<std::size_t>(*width) * *height * 3;
  // The four bytes just matched lie within the string, so the subtraction cannot wrap. A short
  // file and one with trailing bytes both fail here.
  if (bytes.size() - at != pixels) return std::nullopt;
  Picture picture{*width, *height, std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at), bytes.end())};
  return picture;
}

std::optional<Picture> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set before PNG_IMAGE_SIZE is used, because that size follows from the format. The row stride
  // of 0 passed later means rows packed without gaps, as Picture expects.
  image.format = PNG_FORMAT_RGB;
  Picture picture{static_cast<int>(image.width), static_cast<int>(image.height),
                  std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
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
  // 33 bytes are the 8 of the signature, 4 of length, 4 of type, 13 of header data and 4 of
  // checksum. The data starts at byte 16, so after two 4-byte sizes the bit depth is at 24, the
  // colour type at 25 and interlace at 28.
  if (bytes.size() < 33 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  return PngHeader{static_cast<std::uint8_t>(bytes[24]), static_cast<std::uint8_t>(bytes[25]),
                   static_cast<std::uint8_t>(bytes[28])};
}

std::string noise_screen_file(std::uint32_t seed, int bck, int brd, int aux) {
  std::mt19937 random(seed);
  std::string file;
  // With bck 3, brd 6 and aux 5 the two bytes are 0x50 and 0x3e. brd must stay within 0..7, or it
  // would run into the bit set by 8; bck and aux have four bits each.
  file += static_cast<char>(aux << 4);
  file += static_cast<char>(bck << 4 | 8 | brd);
  // Raw engine output is masked rather than passed through a standard distribution, whose results
  // may differ between libraries.
  for (std::size_t i = e2e::BITMAP_OFFSET; i < e2e::COLOUR_OFFSET; ++i) file += static_cast<char>(random() & 0xff);
  for (std::size_t i = e2e::COLOUR_OFFSET; i < e2e::SCREEN_FILE_SIZE; ++i) file += static_cast<char>(random() & 15);
  return file;
}

}  // namespace view_test
