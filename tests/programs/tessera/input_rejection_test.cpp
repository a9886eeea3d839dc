// Pictures the program must refuse: anything but a 224 x 283 P6 file found by
// its base name with the magic alone on the first line, and headers written to
// make the loader misbehave (sizes at and beyond 32 bits, signs, lines at the
// 79-character limit of the header reader, files that end inside the header
// or the samples, an input that is a directory). Each must end the run with
// status 1, in silence, with no output file, the input left as it was, and
// without the program taking memory on the header's word.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::p6_header;
using e2e::pattern_samples;

constexpr std::size_t PICTURE_SAMPLE_BYTES = 224 * 283 * 3;  // 190176

// Varied bytes, so that no run of samples looks like a header line.
std::string samples(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

const std::string& full_body() {
  static const std::string body = samples(PICTURE_SAMPLE_BYTES);
  return body;
}

std::string valid_samples() { return pattern_samples(224, 283, 3); }

using Files = std::vector<std::pair<std::string, std::string>>;  // name, contents

Files in_ppm(std::string contents) { return {{"in.ppm", std::move(contents)}}; }

struct RefusedCase {
  const char* name;
  Files files;
  std::string input_argument = "in";  // a name inside the test directory
};

std::vector<RefusedCase> refused_cases() {
  const std::string hundred_character_comment = "#" + std::string(99, 'x');
  const std::string& body = full_body();
  const std::string header = "P6\n224 283\n255\n";
  // 79 characters and the LF are consumed as one line, so "255" is the
  // max-value line and the samples start after it, four bytes fewer than the
  // picture needs. A reader that left the LF behind would take it as an empty
  // max-value line and "255\n" as the first four samples: a whole picture.
  const std::string size_line_79 = std::string(72, ' ') + "224 283";
  // 80 characters are read as 79 ("...224 28") and a next line "3", which is
  // taken as the max-value line: a 224 x 28 picture, refused by its height.
  // Read whole, the line would give a valid 224 x 283 picture.
  const std::string size_line_80 = std::string(73, ' ') + "224 283";

  return {
      {"one row too many", in_ppm(p6_header(224, 284) + pattern_samples(224, 284, 3))},
      {"one column too few", in_ppm(p6_header(223, 283) + pattern_samples(223, 283, 3))},
      {"a P5 picture of the right size", {{"in.pgm", "P5\n224 283\n255\n" + pattern_samples(224, 283, 1)}}},
      {"a P7 picture of the right size", {{"in.pfm", "P7\n224 283\n255\n" + pattern_samples(224, 283, 4)}}},
      // The loader tries .pgm before .ppm, so the grey picture wins and is refused.
      {"a P5 .pgm beside a valid .ppm",
       {{"in.pgm", "P5\n224 283\n255\n" + pattern_samples(224, 283, 1)},
        {"in.ppm", p6_header(224, 283) + valid_samples()}}},
      {"CR before the LF of the magic line", in_ppm("P6\r\n224 283\n255\n" + valid_samples())},
      {"magic, size and maximum on one line", in_ppm("P6 224 283 255\n" + valid_samples())},
      {"a comment before the magic line", in_ppm("# comment\n" + p6_header(224, 283) + valid_samples())},
      // Read as 79 characters and then a line "xxx...", which holds no size.
      {"a 100-character comment whose tail is no comment",
       in_ppm("P6\n" + hundred_character_comment + "\n224 283\n255\n" + valid_samples())},
      {"a size line with one number", in_ppm("P6\n224\n255\n" + valid_samples())},
      {"an empty file", in_ppm("")},
      // The loader appends the extensions itself and looks for in.ppm.ppm.
      {"a first argument that ends in .ppm", in_ppm(p6_header(224, 283) + valid_samples()), "in.ppm"},
      {"no input file", {}},
      {"size 0 x 0", in_ppm("P6\n0 0\n255\n")},
      {"width 2^32-1", in_ppm("P6\n4294967295 283\n255\n" + body)},
      {"height 2^32-1", in_ppm("P6\n224 4294967295\n255\n" + body)},
      {"width and height 2^32-1", in_ppm("P6\n4294967295 4294967295\n255\n" + body)},
      {"width -1", in_ppm("P6\n-1 283\n255\n" + body)},
      {"height -1", in_ppm("P6\n224 -1\n255\n" + body)},
      // A scanner that wrapped would read 283 here and accept the picture.
      {"height -4294967013", in_ppm("P6\n224 -4294967013\n255\n" + body)},
      {"width 2^32", in_ppm("P6\n4294967296 283\n255\n" + body)},
      // 2^32 + 224: wrapped to 32 bits this is a valid width.
      {"width 4294967520", in_ppm("P6\n4294967520 283\n255\n" + body)},
      {"width of 20 digits", in_ppm("P6\n99999999999999999999 283\n255\n" + body)},
      {"size line of 79 characters", in_ppm("P6\n" + size_line_79 + "\n255\n" + body.substr(4))},
      {"size line of 80 characters", in_ppm("P6\n" + size_line_80 + "\n255\n" + body)},
      // Many rows announced on a few bytes: allocating first would cost
      // hundreds of MiB before the first read failed.
      {"16777216 rows of one pixel", in_ppm("P6\n1 16777216\n255\nabc")},
      {"16777216 rows of width 0", in_ppm("P6\n0 16777216\n255\n")},
      {"comment at end of file before the size line", in_ppm("P6\n# nothing follows")},
      {"comment at end of file before the max-value line", in_ppm("P6\n224 283\n# nothing follows\n")},
      {"max-value line missing", in_ppm("P6\n224 283\n")},
      {"header ends without LF", in_ppm("P6\n224 283\n255")},
      {"magic line with a NUL byte", in_ppm(std::string("P6\0x\n", 5) + "224 283\n255\n" + body)},
      {"samples one byte short", in_ppm(header + body.substr(1))},
      {"body cut after one row", in_ppm(header + body.substr(0, 224 * 3))},
  };
}

// The kernel's peak for a child is the larger of the program's own peak and
// the size of the test process it was forked from, which grows as the test
// runs (much so under the sanitizers). So each refused run is set against a
// run refused at the argument check just before it, forked from a test process
// of the same size: what the refused run adds is the program's own memory.
long baseline_rss_kib() { return run_process(TESSERA_BINARY, {}).max_rss_kib; }

// A refused picture is refused before its rows are allocated: the largest
// buffer of a refused run is a 224 x 28 picture (18 KiB) plus the stream's
// buffer. 16 MiB over the baseline allows for allocator and sanitizer noise,
// and lies far below what the announced sizes of this table would cost if the
// program allocated them (at least 512 MiB for the 2^24-row cases).
constexpr long RSS_MARGIN_KIB = 16 * 1024;
// A plain build runs in a few MiB, a sanitizer build in under 32 MiB.
constexpr long RSS_CEILING_KIB = 64 * 1024;

void expect_refused_without_trace(const TempDir& dir, const std::string& input_argument,
                                  const std::vector<std::string>& inputs_before) {
  const long baseline = baseline_rss_kib();
  const ProcessResult r =
      run_process(TESSERA_BINARY, {dir.file(input_argument), dir.file("preview"), dir.file("screen.bin")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(directory_entries(dir.path()), inputs_before);
  EXPECT_GT(r.max_rss_kib, 0);
  EXPECT_GT(baseline, 0);
  EXPECT_LT(r.max_rss_kib, baseline + RSS_MARGIN_KIB);
  EXPECT_LT(r.max_rss_kib, RSS_CEILING_KIB);
}

TEST(RefusedInputs, EachEndsTheRunInSilenceWithoutOutputOrLargeMemory) {
  for (const RefusedCase& c : refused_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& [name, contents] : c.files) {
      write_file(dir.file(name), contents);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    expect_refused_without_trace(dir, c.input_argument, names);
    for (const auto& [name, contents] : c.files) EXPECT_EQ(read_file(dir.file(name)), contents) << name;
  }
}

TEST(RefusedInputs, InputThatIsADirectoryIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "in.ppm");
  expect_refused_without_trace(dir, "in", {"in.ppm"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "in.ppm"));
}

// The table's fixtures are what they claim: the same bodies behind a plain
// header are pictures the program converts. Without this, a broken body would
// make the cases above pass for the wrong reason.
TEST(RefusedInputs, FixtureBodiesAreWholePictures) {
  EXPECT_EQ(full_body().size(), PICTURE_SAMPLE_BYTES);
  EXPECT_EQ(valid_samples().size(), PICTURE_SAMPLE_BYTES);
  for (const std::string& body : {full_body(), valid_samples()}) {
    TempDir dir;
    write_file(dir.file("in.ppm"), p6_header(224, 283) + body);
    const ProcessResult r =
        run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(read_file(dir.file("screen.bin")).size(), e2e::SCREEN_FILE_SIZE);
    EXPECT_EQ(read_file(dir.file("preview.ppm")).size(), e2e::PREVIEW_FILE_SIZE);
  }
}

}  // namespace
