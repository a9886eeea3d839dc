/*
 * Helpers for tests that run the whole program on a picture and judge what comes out. A test
 * builds a P6 input from a header and samples, has it converted in a temporary directory, and gets
 * back the run's result with the bytes of the screen file and preview. The checkers then read the
 * progress text line by line, test the fixed bits of the screen file, and decode that file pixel
 * by pixel to compare it with the preview. They return assertion results naming the first fault
 * found, so a test can use them directly in its expectations.
 */
#include "support/e2e_helpers.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/temp_dir.h"

namespace e2e {

// Indexed by colour number. The preview check compares exact bytes, so a changed entry here fails
// every picture that shows that colour.
const std::array<Rgb, 16> PALETTE = {{
    {0, 0, 0},       {255, 255, 255}, {182, 31, 33},   {77, 240, 255},  {180, 63, 255},  {68, 226, 55},
    {26, 52, 255},   {220, 215, 27},  {202, 84, 0},    {233, 176, 114}, {231, 146, 147}, {154, 247, 253},
    {224, 159, 255}, {143, 228, 147}, {130, 144, 255}, {229, 222, 133},
}};

std::string p6_header(int width, int height) {
  return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

// Samples only, without a header. The pattern is fixed, so equal sizes give equal bytes: x=30,
// y=20, k=1 gives 210 + 60 + 85 = 355, which wraps to 99.
std::string pattern_samples(int width, int height, int bytes_per_pixel) {
  std::string samples;
  samples.reserve(static_cast<std::size_t>(width) * height * bytes_per_pixel);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < bytes_per_pixel; ++k) samples.push_back(static_cast<char>((x * 7 + y * 3 + k * 85) & 255));
  return samples;
}

namespace {

// An unterminated last piece is still returned as a line, with the flag false. Empty text gives no
// lines and the flag true, so callers must test for emptiness themselves.
std::vector<std::string> split_lines(const std::string& text, bool* ends_with_newline) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      *ends_with_newline = false;
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  *ends_with_newline = true;
  return lines;
}

// Whole numbers printed without leading zeros: the longer is larger, and of
// equal length the text order is the numeric order.
bool digits_less(const std::string& a, const std::string& b) {
  // "999" is below "1000" by its length, though plain text order says the opposite. Staying with
  // text avoids any limit on the size of the error.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

::testing::AssertionResult is_complete_progress(const std::string& text, std::vector<SearchLine>* search_lines) {
  bool ends_with_newline = false;
  const std::vector<std::string> lines = split_lines(text, &ends_with_newline);
  if (!ends_with_newline) return ::testing::AssertionFailure() << "the output does not end with a newline";
  if (lines.empty() || lines[0] != "Starting ...")
    return ::testing::AssertionFailure() << "the first line is not \"Starting ...\"";

  // Leading zeros are refused here because digits_less relies on their absence.
  static const std::regex search_pattern(
      R"(bck=(0|[1-9][0-9]*), brd=(0|[1-9][0-9]*), aux=(0|[1-9][0-9]*); error=(0|[1-9][0-9]*)\.000000)");
  std::vector<SearchLine> found;
  std::size_t i = 1;
  for (; i < lines.size(); ++i) {
    std::smatch m;
    // A line of another form ends the search part without a verdict; the loop over "Line n ..."
    // below then judges it from the same index.
    if (!std::regex_match(lines[i], m, search_pattern)) break;
    SearchLine line{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), m[4]};
    if (line.bck > 15 || line.brd > 7 || line.aux > 15)
      return ::testing::AssertionFailure() << "line " << i + 1 << " names a colour out of range: " << lines[i];
    if (!found.empty()) {
      const SearchLine& before = found.back();
      // Eight borders times sixteen auxiliaries make 128 steps per background: (0, 7, 15) is 127
      // and (1, 0, 0) is 128. The range check above keeps these numbers unique.
      const int order_before = before.bck * 128 + before.brd * 16 + before.aux;
      const int order_now = line.bck * 128 + line.brd * 16 + line.aux;
      if (order_now <= order_before)
        return ::testing::AssertionFailure() << "line " << i + 1 << " is out of search order: " << lines[i];
      // An equal error fails too, since only a strict improvement may be printed.
      if (!digits_less(line.error_digits, before.error_digits))
        return ::testing::AssertionFailure() << "line " << i + 1 << " does not lower the error: " << lines[i];
    }
    found.push_back(line);
  }
  if (found.empty()) return ::testing::AssertionFailure() << "no search line after \"Starting ...\"";
  if (found[0].bck != 0 || found[0].brd != 0 || found[0].aux != 0)
    return ::testing::AssertionFailure() << "the first search line is not for bck=0, brd=0, aux=0: " << lines[1];

  for (int n = 0; n < PICTURE_HEIGHT; ++n, ++i) {
    const std::string expected = "Line " + std::to_string(n) + " ...";
    if (i >= lines.size())
      return ::testing::AssertionFailure() << "the output ends before \"" << expected << "\"";
    if (lines[i] != expected)
      return ::testing::AssertionFailure() << "line " << i + 1 << " is \"" << lines[i] << "\", expected \""
                                           << expected << "\"";
  }
  if (i != lines.size())
    return ::testing::AssertionFailure() << "unexpected line " << i + 1 << " after the last line: " << lines[i];
  // Written only once all checks have passed; on failure the caller's vector is left as it was.
  if (search_lines != nullptr) *search_lines = found;
  return ::testing::AssertionSuccess();
}

// Colour bytes run row by row, bitmap bytes column by column with 288 to a column. Pixel (13, 20)
// lies in cell column 1, row 2, so it uses colour byte 57 and bitmap byte 308, each after its
// offset. A file too short makes at() throw.
Rgb decode_screen_pixel(const std::string& screen_file, int x, int y) {
  const auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(screen_file.at(offset)); };
  const int aux = byte(0) >> 4;
  const int bck = byte(1) >> 4;
  const int brd = byte(1) & 7;
  const int c = x / 8;
  const int r = y / 8;
  const int colour_byte = byte(COLOUR_OFFSET + 28 * r + c);
  const int bitmap_byte = byte(BITMAP_OFFSET + 288 * c + y);
  const int character = colour_byte & 7;
  int colour = 0;
  // Bit 3 of the colour byte picks the cell's form: clear for one bit per pixel, set for two bits
  // shared by a pair of pixels.
  if ((colour_byte & 8) == 0) {
    colour = (bitmap_byte >> (7 - x % 8)) & 1 ? character : bck;
  } else {
    // Pixels 4 and 5 of a cell both give pair 2, a shift of 2, so they show the same colour.
    const int code = (bitmap_byte >> (6 - 2 * (x % 8 / 2))) & 3;
    const int by_code[4] = {bck, brd, character, aux};
    colour = by_code[code];
  }
  return PALETTE[colour];
}

::testing::AssertionResult is_well_formed_screen_file(const std::string& screen_file) {
  // The size comes first because the reads below use unchecked indexing.
  if (screen_file.size() != SCREEN_FILE_SIZE)
    return ::testing::AssertionFailure() << "the screen file has " << screen_file.size() << " bytes";
  const auto byte = [&](std::size_t offset) { return static_cast<std::uint8_t>(screen_file[offset]); };
  if ((byte(0) & 0x0F) != 0) return ::testing::AssertionFailure() << "byte 0 is " << int(byte(0));
  if ((byte(1) & 0x08) == 0) return ::testing::AssertionFailure() << "byte 1 is " << int(byte(1));
  for (std::size_t i = COLOUR_OFFSET; i < SCREEN_FILE_SIZE; ++i)
    if (byte(i) > 15) return ::testing::AssertionFailure() << "colour byte at " << i << " is " << int(byte(i));
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult preview_matches_screen(const std::string& preview_file, const std::string& screen_file) {
  if (screen_file.size() != SCREEN_FILE_SIZE)
    return ::testing::AssertionFailure() << "the screen file has " << screen_file.size() << " bytes";
  const std::string header = p6_header(PICTURE_WIDTH, PICTURE_HEIGHT);
  if (preview_file.compare(0, header.size(), header) != 0)
    return ::testing::AssertionFailure() << "the preview does not start with the P6 224 x 283 header";
  // Checked before the loop, which indexes the preview without range checks.
  if (preview_file.size() != PREVIEW_FILE_SIZE)
    return ::testing::AssertionFailure() << "the preview file has " << preview_file.size() << " bytes";
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      // Three bytes per pixel, row by row: pixel (2, 1) starts 3 * 226 = 678 bytes after the
      // header.
      const std::size_t at = header.size() + 3 * (static_cast<std::size_t>(y) * PICTURE_WIDTH + x);
      const Rgb shown = {static_cast<std::uint8_t>(preview_file[at]), static_cast<std::uint8_t>(preview_file[at + 1]),
                         static_cast<std::uint8_t>(preview_file[at + 2])};
      const Rgb decoded = decode_screen_pixel(screen_file, x, y);
      if (shown != decoded)
        return ::testing::AssertionFailure()
               << "preview pixel (" << x << ", " << y << ") is " << int(shown[0]) << "," << int(shown[1]) << ","
               << int(shown[2]) << " but the screen file gives " << int(decoded[0]) << "," << int(decoded[1]) << ","
               << int(decoded[2]);
    }
  return ::testing::AssertionSuccess();
}

Conversion convert(const std::string& input) {
  TempDir dir;
  write_file(dir.file("in.ppm"), input);
  Conversion c;
  // The input and preview are named without their .ppm ending, the screen file in full. The result
  // is passed on unchecked, so the caller must look at it before relying on the two outputs.
  c.result = run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  c.screen = read_file(dir.file("screen.bin"));
  c.preview = read_file(dir.file("preview.ppm"));
  return c;
}

}  // namespace e2e
