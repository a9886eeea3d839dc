// Pictures the program must refuse: anything but a 224 x 283 P6 file found by
// its base name, with the magic alone on the first line. A refused picture
// ends the run with status 1, in silence, with no file written.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::p6_header;
using e2e::pattern_samples;

std::string valid_samples() { return pattern_samples(224, 283, 3); }

struct RejectionCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::string input_argument;                              // a name inside the test directory
};

TEST(InputRejection, RefusedPicturesEndTheRunSilentlyWithoutOutput) {
  const std::string hundred_character_comment = "#" + std::string(99, 'x');
  const RejectionCase cases[] = {
      {"one row too many", {{"in.ppm", p6_header(224, 284) + pattern_samples(224, 284, 3)}}, "in"},
      {"one column too few", {{"in.ppm", p6_header(223, 283) + pattern_samples(223, 283, 3)}}, "in"},
      {"a P5 picture of the right size", {{"in.pgm", "P5\n224 283\n255\n" + pattern_samples(224, 283, 1)}}, "in"},
      {"a P7 picture of the right size", {{"in.pfm", "P7\n224 283\n255\n" + pattern_samples(224, 283, 4)}}, "in"},
      // The loader tries .pgm before .ppm, so the grey picture wins and is refused.
      {"a P5 .pgm beside a valid .ppm",
       {{"in.pgm", "P5\n224 283\n255\n" + pattern_samples(224, 283, 1)},
        {"in.ppm", p6_header(224, 283) + valid_samples()}},
       "in"},
      {"CR before the LF of the magic line", {{"in.ppm", "P6\r\n224 283\n255\n" + valid_samples()}}, "in"},
      {"magic, size and maximum on one line", {{"in.ppm", "P6 224 283 255\n" + valid_samples()}}, "in"},
      {"a comment before the magic line", {{"in.ppm", "# comment\n" + p6_header(224, 283) + valid_samples()}}, "in"},
      // Read as 79 characters and then a line "xxx...", which holds no size.
      {"a 100-character comment whose tail is no comment",
       {{"in.ppm", "P6\n" + hundred_character_comment + "\n224 283\n255\n" + valid_samples()}},
       "in"},
      {"a size line with one number", {{"in.ppm", "P6\n224\n255\n" + valid_samples()}}, "in"},
      {"an empty file", {{"in.ppm", ""}}, "in"},
      // The loader appends the extensions itself and looks for in.ppm.ppm.
      {"a first argument that ends in .ppm", {{"in.ppm", p6_header(224, 283) + valid_samples()}}, "in.ppm"},
      {"no input file", {}, "in"},
  };
  for (const RejectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& [name, contents] : c.files) {
      write_file(dir.file(name), contents);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    const ProcessResult r =
        run_process(TESSERA_BINARY, {dir.file(c.input_argument), dir.file("preview"), dir.file("screen.bin")});

    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(directory_entries(dir.path()), names);
    for (const auto& [name, contents] : c.files) EXPECT_EQ(read_file(dir.file(name)), contents) << name;
  }
}

}  // namespace
