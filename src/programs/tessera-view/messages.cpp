/*
 * Makes the texts tessera-view shows. Usage and version go to the stream the caller picks, while
 * the fault texts come back as strings without the program's or file's name, which the caller puts
 * in front. The texts for a screen file are chosen by read.fault, and those for an output by how
 * far the writer came and whether the encoder left a reason.
 */
#include "programs/tessera-view/messages.h"

#include <cstring>

#include "programs/common/program_messages.h"
#include "programs/tessera-view/view_options.h"

#ifndef TESSERA_VERSION
#error "TESSERA_VERSION must be defined by the build, from the project version"
#endif

namespace {

// Takes the low eight bits alone, so no value gives more than two digits: 10 becomes 0x0A and -1
// becomes 0xFF. Four characters and the ending null fit in the buffer.
std::string hex_byte(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value) & 0xffu);
  return text;
}

}  // namespace

void print_usage(std::FILE* stream) {
  std::fprintf(stream,
               "Usage: %s [--scale N] [--border N] SCREEN_FILE OUTPUT\n"
               "Draws a tessera screen file (%d bytes) as the screen shows it: %d x %d\n"
               "pixels in the 16 display colours.\n"
               "\n"
               "  OUTPUT        a name ending in .png (8-bit RGB PNG) or .ppm (P6 picture)\n"
               "  --border N    surround the screen with N pixels of the border colour\n"
               "                (%d to %d, default %d)\n"
               "  --scale N     repeat every pixel N x N times, after the border is added\n"
               "                (%d to %d, default %d)\n"
               "  --help        show this text and exit\n"
               "  --version     show the version and exit\n"
               "\n"
               "Exit status: 0 when OUTPUT was written whole, 1 for a bad screen file or an\n"
               "output that could not be written, 2 for a wrong command line.\n",
               VIEW_PROGRAM, SCREEN_FILE_BYTES, SCREEN_WIDTH, SCREEN_HEIGHT, BORDER_MIN, BORDER_MAX, BORDER_DEFAULT,
               SCALE_MIN, SCALE_MAX, SCALE_DEFAULT);
}

void print_version(std::FILE* stream) { std::fprintf(stream, "%s %s\n", VIEW_PROGRAM, TESSERA_VERSION); }

void print_usage_error(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", VIEW_PROGRAM, why.c_str());
  print_usage(stderr);
}

std::string screen_fault_text(const ScreenFileRead& read) {
  const std::string expected = std::to_string(SCREEN_FILE_BYTES);
  switch (read.fault) {
    case SCREEN_FILE_OK:
      return "no fault";
    case SCREEN_FILE_CANNOT_OPEN:
      return "cannot open: " + system_text(read.system_error);
    case SCREEN_FILE_IS_DIRECTORY:
      return "is a directory, not a screen file";
    case SCREEN_FILE_READ_FAILED:
      return "cannot read: " + system_text(read.system_error);
    case SCREEN_FILE_WRONG_SIZE:
      // With size_at_least set, read.size is a lower bound and not the length, so the text must
      // say so.
      return std::string("not a screen file: ") + (read.size_at_least ? "at least " : "") +
             std::to_string(read.size) + " bytes long, a screen file has exactly " + expected;
    case SCREEN_FILE_BAD_AUX_REGISTER:
      return "not a screen file: byte 0 (auxiliary colour register) is " + hex_byte(read.value) +
             ", its low nibble must be 0";
    case SCREEN_FILE_BAD_SCREEN_REGISTER:
      // Bit 3 counts from 0 and is worth 0x08: 0x1B has it set, 0x13 has not.
      return "not a screen file: byte 1 (screen and border register) is " + hex_byte(read.value) +
             ", its bit 3 must be set";
    case SCREEN_FILE_BAD_COLOUR_BYTE:
      // The cell is worked out from the file offset, and both are shown; the value is in decimal
      // here, to compare with COLOUR_BYTE_MAX.
      return "not a screen file: the colour byte of cell (" + std::to_string(colour_byte_column(read.offset)) +
             ", " + std::to_string(colour_byte_cell_row(read.offset)) + ") at offset " +
             std::to_string(read.offset) + " is " + std::to_string(read.value) + ", above " +
             std::to_string(COLOUR_BYTE_MAX);
    case SCREEN_FILE_NO_MEMORY:
      return "out of memory";
  }
  // The switch has no default, so a compiler can warn of a fault without a case; this line answers
  // for a value outside the enumeration.
  return "unknown fault";
}

// The encoder's reason is used only when no system error is recorded and the step is STEP_GIVEN_UP
// or STEP_NONE. A failed write also fills detail, with "write failed" from the PNG callback, so a
// recorded system error must come first to name the real cause. PPM output leaves detail empty and
// takes its text from the outcome.
std::string output_fault_text(const OutputResult& result) {
  // An encoder that failed on its own has its own reason.
  if (result.outcome.error == 0 && result.detail[0] != '\0' &&
      (result.outcome.step == STEP_GIVEN_UP || result.outcome.step == STEP_NONE))
    return "cannot write: " + std::string(result.detail);
  return output_failure_text(result.outcome);
}
