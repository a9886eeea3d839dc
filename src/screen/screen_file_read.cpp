/*
 * Turns the bytes of a screen file into a ScreenImage and three colours, or into a fault with the
 * details that belong to it. The path reader opens the stream, reads a bounded number of bytes and
 * hands them to the parser, which also works alone on bytes already in memory. The parser finishes
 * its checks of the bytes before it allocates, so a rejected file costs no screen.
 */
#include "screen/screen_file_read.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "reading/file_owner.h"

namespace {

ScreenFileRead fault_of(ScreenFileFault fault) noexcept {
  ScreenFileRead read;
  read.fault = fault;
  return read;
}

ScreenFileRead byte_fault(ScreenFileFault fault, std::size_t offset, int value) noexcept {
  ScreenFileRead read = fault_of(fault);
  read.offset = offset;
  read.value = value;
  return read;
}

}  // namespace

ScreenFileRead screen_file_parse(const std::uint8_t* bytes, std::size_t count) noexcept {
  if (count != static_cast<std::size_t>(SCREEN_FILE_BYTES)) {
    ScreenFileRead read = fault_of(SCREEN_FILE_WRONG_SIZE);
    read.size = count;
    return read;
  }
  // The size check above is what keeps these two reads and the fixed offsets below in bounds.
  const int aux_byte = bytes[0];
  const int screen_byte = bytes[1];
  // tessera never writes other values here, so a file that has them is not
  // one of its screen files, whatever the rest holds.
  if ((aux_byte & AUX_REGISTER_LOW_MASK) != 0) return byte_fault(SCREEN_FILE_BAD_AUX_REGISTER, 0, aux_byte);
  if ((screen_byte & SCREEN_REGISTER_NORMAL_BIT) == 0)
    return byte_fault(SCREEN_FILE_BAD_SCREEN_REGISTER, 1, screen_byte);
  // offset counts from the start of the file, as colour_byte_column and colour_byte_cell_row
  // expect: 8096 is 30 bytes into the colours, so column 2, cell row 1.
  for (std::size_t offset = SCREEN_FILE_COLOUR_OFFSET; offset < count; ++offset)
    if (bytes[offset] > COLOUR_BYTE_MAX) return byte_fault(SCREEN_FILE_BAD_COLOUR_BYTE, offset, bytes[offset]);

  ScreenFileRead read;
  read.screen = screen_image_new();
  if (!read.screen) return fault_of(SCREEN_FILE_NO_MEMORY);
  ScreenImage& screen = *read.screen;
  const std::uint8_t* bitmap = bytes + SCREEN_FILE_BITMAP_OFFSET;
  // The file keeps bitmaps and colours in separate sections, while a strip holds its own colours
  // behind its bitmap, so each section is spread over the strips: column 1, pixel row 0 moves from
  // file offset 290 to image offset 324.
  for (int c = 0; c < SCREEN_COLUMNS; ++c)
    for (int y = 0; y < SCREEN_HEIGHT; ++y) screen.bytes[bitmap_offset(c, y)] = *bitmap++;
  const std::uint8_t* colours = bytes + SCREEN_FILE_COLOUR_OFFSET;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) screen.bytes[colour_offset(c, r)] = *colours++;
  read.aux = aux_byte >> 4;
  read.bck = screen_byte >> 4;
  // The mask drops bit 3 along with the high nibble: 0x1e gives bck 1 and brd 6.
  read.brd = screen_byte & CHARACTER_COLOUR_MASK;
  return read;
}

ScreenFileRead screen_file_read(const char* path) noexcept {
  FileOwner stream(std::fopen(path, "rb"));
  if (!stream) {
    ScreenFileRead read = fault_of(SCREEN_FILE_CANNOT_OPEN);
    read.system_error = errno;
    return read;
  }
  // On POSIX systems a directory can be opened for reading and fails only at the read, so it is
  // told apart here first.
  struct stat info {};
  const bool known = fstat(fileno(stream.get()), &info) == 0;
  if (known && S_ISDIR(info.st_mode)) return fault_of(SCREEN_FILE_IS_DIRECTORY);
  const bool regular = known && S_ISREG(info.st_mode);

  // One byte more than a screen file tells a longer file from a whole one
  // without reading all of it.
  std::uint8_t bytes[SCREEN_FILE_BYTES + 1];
  const std::size_t count = std::fread(bytes, 1, sizeof bytes, stream.get());
  if (std::ferror(stream.get())) {
    ScreenFileRead read = fault_of(SCREEN_FILE_READ_FAILED);
    read.system_error = errno;
    return read;
  }
  // A full buffer means 9,075 bytes or more. A regular file's stated size is then reported; for a
  // pipe stated is 0, so the count read stands as a lower bound.
  if (count == sizeof bytes) {
    ScreenFileRead read = fault_of(SCREEN_FILE_WRONG_SIZE);
    const std::uint64_t stated = regular ? static_cast<std::uint64_t>(info.st_size) : 0;
    read.size = stated >= count ? stated : count;
    read.size_at_least = stated < count;
    return read;
  }
  ScreenFileRead read = screen_file_parse(bytes, count);
  if (known) read.source = identity_of(info);
  return read;
}
