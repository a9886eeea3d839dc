#pragma once
// What the end-to-end tests know about the program's files, written from the
// file layouts alone so that the program's own code is not used to judge it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace e2e {

constexpr int PICTURE_WIDTH = 224;
constexpr int PICTURE_HEIGHT = 283;
constexpr int SCREEN_COLUMNS = 28;
constexpr int SCREEN_ROWS = 36;
constexpr int SCREEN_PIXEL_ROWS = 288;
constexpr std::size_t SCREEN_FILE_SIZE = 9074;
constexpr std::size_t BITMAP_OFFSET = 2;
constexpr std::size_t COLOUR_OFFSET = 8066;
constexpr std::size_t PREVIEW_FILE_SIZE = 190191;

using Rgb = std::array<std::uint8_t, 3>;

// The 16 display colours, by colour number.
extern const std::array<Rgb, 16> PALETTE;

// "P6\nW H\n255\n": the header the program writes and the plainest one it reads.
std::string p6_header(int width, int height);
// width x height x bytes_per_pixel deterministic, varied sample bytes.
std::string pattern_samples(int width, int height, int bytes_per_pixel);

// One improvement line of the colour search.
struct SearchLine {
  int bck = -1;
  int brd = -1;
  int aux = -1;
  std::string error_digits;  // the integer part as printed
};

// Checks that text is exactly the progress output of a whole run:
// "Starting ...", one or more search lines (first for 0, 0, 0; combinations in
// search order; strictly falling whole-number errors), then "Line 0 ..." to
// "Line 282 ..." and nothing else. Fills search_lines when given.
::testing::AssertionResult is_complete_progress(const std::string& text,
                                                std::vector<SearchLine>* search_lines = nullptr);

// The display colour of screen pixel (x, y), read from a screen file by its
// layout: register bytes, bitmap column by column, colour bytes row by row.
Rgb decode_screen_pixel(const std::string& screen_file, int x, int y);

// Checks a preview file: the P6 header, its size, and that every pixel equals
// the decoded screen file (which implies a display colour everywhere).
::testing::AssertionResult preview_matches_screen(const std::string& preview_file, const std::string& screen_file);

// Checks the fixed properties of any screen file: size, zero low nibble of
// byte 0, bit 3 of byte 1, colour bytes 0..15.
::testing::AssertionResult is_well_formed_screen_file(const std::string& screen_file);

// One run of tessera on a P6 picture's bytes: its result and its two files.
struct Conversion {
  ProcessResult result;
  std::string screen;
  std::string preview;
};
Conversion convert(const std::string& input);

}  // namespace e2e
