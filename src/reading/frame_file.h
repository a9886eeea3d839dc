#pragma once
// A frame read once, whole, into memory: a 224 x 283 P6 picture whose
// samples are kept as 8-bit values. The frame is never opened again, so a
// pipe serves as well as a file, and the picture drawn is the one searched.
//
// The header is read by tessera's line rules (the magic alone on the first
// line, comment lines before the size and the max-value line), but the max
// value is read as the netpbm format defines it, as tessera does not: a
// number from 1 to 65535, two bytes a sample (most significant first) above
// 255, each sample scaled to 0 to 255 with rounding. A frame with max value
// 255 is read byte for byte as tessera reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "file_identity/file_identity.h"

struct FrameFile {
  std::vector<std::uint8_t> rgb;  // PICTURE_BYTES, row by row, once read
  FileIdentity identity;          // the file read, where it was opened
  std::string fault;              // empty when read; else what is wrong with it
};

FrameFile frame_file_read(const std::string& path);

// A sample of 0 to max_value (1 to 65535) as an 8-bit value, rounded to the
// nearest (halves up).
constexpr std::uint8_t frame_sample_scaled(unsigned sample, unsigned max_value) noexcept {
  return static_cast<std::uint8_t>((sample * 255u + max_value / 2u) / max_value);
}
