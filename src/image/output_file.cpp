#include "image/output_file.h"

#include <sys/stat.h>

#include <cerrno>

OutputFile output_file_open(const char* path) noexcept {
  OutputFile file;
  file.path = path;
  file.stream.reset(std::fopen(path, "wb"));
  if (!file.stream) {
    file.error = errno;
    return file;
  }
  struct stat info {};
  file.regular = fstat(fileno(file.stream.get()), &info) == 0 && S_ISREG(info.st_mode);
  file.ok = true;
  return file;
}

void output_file_write(OutputFile& file, const void* bytes, std::size_t count) noexcept {
  if (!file.ok) return;
  if (std::fwrite(bytes, 1, count, file.stream.get()) != count) {
    file.ok = false;
    file.error = errno;
  }
}

void output_file_put(OutputFile& file, unsigned char byte) noexcept {
  if (!file.ok) return;
  if (std::putc(byte, file.stream.get()) == EOF) {
    file.ok = false;
    file.error = errno;
  }
}

bool output_file_finish(OutputFile& file) noexcept {
  if (!file.stream) return false;
  // fclose flushes the buffered tail, so a full disk often shows only here.
  const bool closed = std::fclose(file.stream.release()) == 0;
  if (!closed && file.error == 0) file.error = errno;
  const bool whole = file.ok && closed;
  if (!whole && file.regular) std::remove(file.path);
  return whole;
}
