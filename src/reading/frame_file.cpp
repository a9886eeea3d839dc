/*
 * Reads a frame in one forward pass over a stream: magic line, size line, max-value line, then
 * samples, which end up as 8-bit values in rgb. The header steps share one line buffer and take
 * their text from the current stream position, so their order is fixed. A check that fails fills
 * fault and returns at once, with rgb left empty. The identity is set before the content is looked
 * at, so a refused frame can carry one too.
 */
#include "reading/frame_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/system_text.h"
#include "geometry/screen_geometry.h"
#include "reading/file_owner.h"
#include "reading/header_line.h"

namespace {

constexpr unsigned MAX_VALUE_TOP = 65535;

// At the end of the stream the line comes back empty, which is no comment, so the loop ends and
// the scan that follows refuses the line.
void read_non_comment_line(std::FILE* stream, char (&line)[HEADER_LINE_CAPACITY]) noexcept {
  do {
    read_header_line(stream, line);
  } while (line[0] == '#');
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// A max-value line: a number from 1 to 65535, blanks around it allowed.
bool scan_max_value(const char* line, unsigned& value) noexcept {
  const char* at = line;
  while (is_blank(*at)) ++at;
  unsigned long number = 0;
  int digits = 0;
  for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
    number = number * 10 + static_cast<unsigned long>(*at - '0');
    // Tested after each digit, so number never exceeds 655359 and cannot overflow, however many
    // digits follow.
    if (number > MAX_VALUE_TOP) return false;
  }
  while (is_blank(*at)) ++at;
  // Zero is refused because the value later divides each sample; text after the number, as in "255
  // x", is refused too.
  if (digits == 0 || *at != '\0' || number == 0) return false;
  value = static_cast<unsigned>(number);
  return true;
}

std::string size_text(unsigned width, unsigned height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

FrameFile frame_file_read(const std::string& path) {
  FrameFile frame;
  if (path.empty()) {
    frame.fault = "an empty name names no frame";
    return frame;
  }
  FileOwner stream(std::fopen(path.c_str(), "rb"));
  if (!stream) {
    frame.fault = "cannot open: " + system_text(errno);
    return frame;
  }
  // A folder can open without error on Linux and fail only when read, so it is told apart here. If
  // fstat fails, reading goes on with the identity left at its default.
  struct stat info {};
  if (fstat(fileno(stream.get()), &info) == 0) {
    frame.identity = identity_of(info);
    if (S_ISDIR(info.st_mode)) {
      frame.fault = "is a folder, not a picture";
      return frame;
    }
  }
  char line[HEADER_LINE_CAPACITY];
  const int length = read_header_line(stream.get(), line);
  const bool p6 = length == 2 && std::strcmp(line, "P6") == 0;
  // P5 and P7 pass this point only so that their size can be read and named in the fault; the size
  // check below refuses them.
  const bool other = length == 2 && (std::strcmp(line, "P5") == 0 || std::strcmp(line, "P7") == 0);
  if (!p6 && !other) {
    frame.fault = std::ferror(stream.get()) ? "cannot be read: " + system_text(errno) : "not a P6 picture that can be read";
    return frame;
  }
  read_non_comment_line(stream.get(), line);
  unsigned width = 0;
  unsigned height = 0;
  if (!scan_size_line(line, width, height)) {
    frame.fault = "not a P6 picture that can be read";
    return frame;
  }
  if (!p6 || width != PICTURE_WIDTH || height != PICTURE_HEIGHT) {
    frame.fault = "a " + size_text(width, height) + (p6 ? " picture" : " picture that is not RGB") +
                  ", a frame must be a 224 x 283 P6 picture";
    return frame;
  }
  read_non_comment_line(stream.get(), line);
  unsigned max_value = 0;
  if (!scan_max_value(line, max_value)) {
    frame.fault = "its max value '" + std::string(line) + "' is not a number from 1 to 65535";
    return frame;
  }
  const std::size_t samples = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT * CHANNELS;
  // The size is already known to be the fixed one, so the header can only choose between one and
  // two bytes a sample here, not make the buffer larger.
  const std::size_t sample_bytes = max_value > 255 ? 2 : 1;
  std::vector<std::uint8_t> raw(samples * sample_bytes);
  if (std::fread(raw.data(), 1, raw.size(), stream.get()) != raw.size()) {
    frame.fault = std::ferror(stream.get()) ? "cannot be read: " + system_text(errno) : "ends before its last sample";
    return frame;
  }
  frame.rgb.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    // With two bytes a sample, the bytes 1 and 44 give 1 * 256 + 44 = 300.
    const unsigned sample = sample_bytes == 2 ? (unsigned{raw[2 * i]} << 8) | raw[2 * i + 1] : raw[i];
    if (sample > max_value) {
      // Drops the samples converted so far, so that a frame with a fault holds no partial picture.
      frame.rgb.clear();
      frame.fault = "has a sample of " + std::to_string(sample) + ", above its max value " + std::to_string(max_value);
      return frame;
    }
    // With max value 100, a sample of 50 becomes (50 * 255 + 50) / 100 = 128.
    frame.rgb[i] = max_value == 255 ? static_cast<std::uint8_t>(sample) : frame_sample_scaled(sample, max_value);
  }
  return frame;
}
