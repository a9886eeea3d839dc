// libFuzzer harness for the raster loader: every input is stored in turn as
// base.pgm, base.ppm and base.pfm in a private directory, and image_load must
// either refuse it or give an image that holds together.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/image.h"
#include "reading/picture_read.h"
#include "writing/picture_write.h"

namespace {

struct Candidate {
  const char* extension;
  const char* magic_line;  // the first line the file must open with, LF included
  PixelKind kind;
};

constexpr Candidate CANDIDATES[] = {
    {".pgm", "P5\n", KIND_GRAY8},
    {".ppm", "P6\n", KIND_RGB24},
    {".pfm", "P7\n", KIND_RAW32},
};

// One directory per fuzzing process, so that parallel jobs never share files.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    base_ = dir_ + "/input";
    copy_base_ = dir_ + "/copy";
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& base() const { return base_; }
  const std::string& copy_base() const { return copy_base_; }

 private:
  std::string dir_;
  std::string base_;
  std::string copy_base_;
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

void check(bool condition) {
  if (!condition) std::abort();
}

void store(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  check(close(fd) == 0);
}

std::size_t row_bytes(const Image& image) {
  return static_cast<std::size_t>(image.width) * bytes_per_pixel(image.kind);
}

// Every row exists and is readable to its last byte, the end entry is null,
// and the samples are a run of bytes of the file itself (the loader refuses a
// short sample section rather than inventing bytes).
void check_image(const Image& image, const Candidate& candidate, const std::uint8_t* data, std::size_t size) {
  check(image.kind == candidate.kind);
  check(size >= 3 && std::memcmp(data, candidate.magic_line, 3) == 0);
  check(image.rows != nullptr);
  const std::size_t bytes = row_bytes(image);
  check(image.height == 0 || bytes <= size / image.height);
  std::string samples;
  samples.reserve(bytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    check(image.rows[y] != nullptr);
    samples.append(reinterpret_cast<const char*>(image.rows[y]), bytes);
  }
  check(image.rows[image.height] == nullptr);
  if (!samples.empty()) {
    const void* found = memmem(data + 3, size - 3, samples.data(), samples.size());
    check(found != nullptr);
  }
}

// What image_save writes loads back as the same picture. The one exception is
// a picture of width 0 and some rows: its saved file has no sample bytes, and
// the loader counts each row of width 0 as a byte that must be in the file.
void check_round_trip(const Image& image, const Candidate& candidate) {
  const std::string& copy = workspace().copy_base();
  image_save(&image, copy.c_str());
  const std::string copy_path = copy + candidate.extension;
  ImagePtr again = image_load(copy.c_str());
  std::remove(copy_path.c_str());
  if (image.width == 0 && image.height > 0) {
    check(again == nullptr);
    return;
  }
  check(again != nullptr);
  check(again->width == image.width && again->height == image.height && again->kind == image.kind);
  const std::size_t bytes = row_bytes(image);
  for (std::uint32_t y = 0; y < image.height; ++y)
    check(bytes == 0 || std::memcmp(again->rows[y], image.rows[y], bytes) == 0);
  check(again->rows[image.height] == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& base = workspace().base();
  for (const Candidate& candidate : CANDIDATES) {
    const std::string path = base + candidate.extension;
    store(path, data, size);
    ImagePtr image = image_load(base.c_str());
    std::remove(path.c_str());
    if (image) {
      check_image(*image, candidate, data, size);
      check_round_trip(*image, candidate);
    }
  }
  return 0;
}
