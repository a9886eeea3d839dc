// Reading the P5, P6 and P7 files.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_identity/file_identity.h"
#include "reading/header_line.h"
#include "image/image.h"
#include "reading/picture_read.h"

namespace {

// Reads lines until one that is not a comment.
void read_non_comment_line(std::FILE* stream, char (&line)[HEADER_LINE_CAPACITY]) noexcept {
  do {
    read_header_line(stream, line);
  } while (line[0] == '#');
}

// Whether the sample section announced by the header can be in the file. A
// file whose size is not known (a pipe) passes; its reads fail when it ends.
// Rows of zero width still take a row entry each, so they are bounded by the
// file as though each held a byte: a header cannot make the loader take more
// memory than the file could justify.
bool samples_can_fit(std::FILE* stream, std::uint32_t width, std::uint32_t height, std::uint32_t bpp) noexcept {
  struct stat info {};
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  const long position = std::ftell(stream);
  if (position < 0 || info.st_size < position) return true;
  const std::uint64_t remaining = static_cast<std::uint64_t>(info.st_size - position);
  if (height == 0) return true;
  std::uint64_t row_bytes = std::uint64_t{width} * bpp;
  if (row_bytes == 0) row_bytes = 1;
  return row_bytes <= remaining / height;
}

}  // namespace

FileOwner open_with_magic(const char* base, const char* extension, const char* magic) noexcept {
  FileOwner stream;
  {
    const std::optional<std::string> path = path_concat(base, extension);
    if (!path) return nullptr;
    stream.reset(std::fopen(path->c_str(), "rb"));
  }  // the path goes right after the opening attempt
  if (!stream) return nullptr;
  char line[HEADER_LINE_CAPACITY];
  // The length counts too: "P6" followed by a NUL byte and more is not "P6".
  const int length = read_header_line(stream.get(), line);
  if (static_cast<std::size_t>(length) != std::strlen(magic) || std::strcmp(line, magic) != 0) return nullptr;
  return stream;
}

namespace {

// The rest of a file whose magic line named kind found: the header, then
// the samples.
ImagePtr load_after_magic(std::FILE* stream, const FileKind* found) noexcept;

}  // namespace

ImagePtr image_load(const char* base, FileIdentity* source) noexcept {
  if (source != nullptr) *source = FileIdentity{};
  if (base == nullptr) return nullptr;
  FileOwner stream;
  const FileKind* found = nullptr;
  for (const FileKind& k : FILE_KINDS) {
    stream = open_with_magic(base, k.extension, k.magic);
    if (stream) {
      found = &k;
      break;
    }
  }
  if (!stream) return nullptr;
  if (source != nullptr) *source = file_identity_of(stream.get());
  return load_after_magic(stream.get(), found);
}

ImagePtr image_load_file(const char* path, FileIdentity* source, int* open_error) noexcept {
  if (source != nullptr) *source = FileIdentity{};
  if (open_error != nullptr) *open_error = 0;
  if (path == nullptr) return nullptr;
  FileOwner stream(std::fopen(path, "rb"));
  if (!stream) {
    if (open_error != nullptr) *open_error = errno;
    return nullptr;
  }
  if (source != nullptr) *source = file_identity_of(stream.get());
  char line[HEADER_LINE_CAPACITY];
  const int length = read_header_line(stream.get(), line);
  for (const FileKind& k : FILE_KINDS)
    if (static_cast<std::size_t>(length) == std::strlen(k.magic) && std::strcmp(line, k.magic) == 0)
      return load_after_magic(stream.get(), &k);
  return nullptr;
}

namespace {

ImagePtr load_after_magic(std::FILE* stream, const FileKind* found) noexcept {
  char line[HEADER_LINE_CAPACITY];
  read_non_comment_line(stream, line);
  unsigned width = 0;
  unsigned height = 0;
  if (!scan_size_line(line, width, height)) return nullptr;
  read_non_comment_line(stream, line);  // the max-value line: never parsed

  const std::uint32_t bpp = bytes_per_pixel(found->kind);
  if (!samples_can_fit(stream, width, height, bpp)) return nullptr;
  ImagePtr image = image_new(width, height, found->kind);
  if (!image) return nullptr;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * bpp;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (std::fread(image->rows[y], 1, row_bytes, stream) != row_bytes) return nullptr;
  }
  return image;
}

}  // namespace
