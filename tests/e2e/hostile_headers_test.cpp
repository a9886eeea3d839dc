// Headers written to make the loader misbehave: sizes at and beyond 32 bits,
// signs, lines at the 79-character limit of the header reader, files that end
// inside the header or the samples, an input that is a directory. Each must
// end the run with status 1, in silence, with no output file and without the
// program taking memory on the header's word.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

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

struct HostileCase {
  const char* name;
  std::string input;  // contents of in.ppm
};

std::vector<HostileCase> hostile_cases() {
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
      {"size 0 x 0", "P6\n0 0\n255\n"},
      {"width 2^32-1", "P6\n4294967295 283\n255\n" + body},
      {"height 2^32-1", "P6\n224 4294967295\n255\n" + body},
      {"width and height 2^32-1", "P6\n4294967295 4294967295\n255\n" + body},
      {"width -1", "P6\n-1 283\n255\n" + body},
      {"height -1", "P6\n224 -1\n255\n" + body},
      // A scanner that wrapped would read 283 here and accept the picture.
      {"height -4294967013", "P6\n224 -4294967013\n255\n" + body},
      {"width 2^32", "P6\n4294967296 283\n255\n" + body},
      // 2^32 + 224: wrapped to 32 bits this is a valid width.
      {"width 4294967520", "P6\n4294967520 283\n255\n" + body},
      {"width of 20 digits", "P6\n99999999999999999999 283\n255\n" + body},
      {"height missing", "P6\n224\n255\n" + body},
      {"size line of 79 characters", "P6\n" + size_line_79 + "\n255\n" + body.substr(4)},
      {"size line of 80 characters", "P6\n" + size_line_80 + "\n255\n" + body},
      // Many rows announced on a few bytes: allocating first would cost
      // hundreds of MiB before the first read failed.
      {"16777216 rows of one pixel", "P6\n1 16777216\n255\nabc"},
      {"16777216 rows of width 0", "P6\n0 16777216\n255\n"},
      {"comment at end of file before the size line", "P6\n# nothing follows"},
      {"comment at end of file before the max-value line", "P6\n224 283\n# nothing follows\n"},
      {"max-value line missing", "P6\n224 283\n"},
      {"header ends without LF", "P6\n224 283\n255"},
      {"magic line with a NUL byte", std::string("P6\0x\n", 5) + "224 283\n255\n" + body},
      {"empty file", ""},
      {"samples one byte short", header + body.substr(1)},
      {"body cut after one row", header + body.substr(0, 224 * 3)},
  };
}

// The kernel's peak for a child is the larger of the program's own peak and
// the size of the test process it was forked from, which grows as the test
// runs (much so under the sanitizers). So each hostile run is set against a
// run refused at the argument check just before it, forked from a test process
// of the same size: what the hostile run adds is the program's own memory.
long baseline_rss_kib() { return run_process(TESSERA_BINARY, {}).max_rss_kib; }

// A refused picture is refused before its rows are allocated: the largest
// buffer of a hostile run is a 224 x 28 picture (18 KiB) plus the stream's
// buffer. 16 MiB over the baseline allows for allocator and sanitizer noise,
// and lies far below what the announced sizes of this table would cost if the
// program allocated them (at least 512 MiB for the 2^24-row cases).
constexpr long RSS_MARGIN_KIB = 16 * 1024;
// A plain build runs in a few MiB, a sanitizer build in under 32 MiB.
constexpr long RSS_CEILING_KIB = 64 * 1024;

void expect_refused_without_trace(const TempDir& dir, const std::vector<std::string>& inputs_before) {
  const long baseline = baseline_rss_kib();
  const ProcessResult r = run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.standard_output, "");
  EXPECT_FALSE(file_exists(dir.file("preview.ppm")));
  EXPECT_FALSE(file_exists(dir.file("screen.bin")));
  EXPECT_EQ(directory_entries(dir.path()), inputs_before);
  EXPECT_GT(r.max_rss_kib, 0);
  EXPECT_GT(baseline, 0);
  EXPECT_LT(r.max_rss_kib, baseline + RSS_MARGIN_KIB);
  EXPECT_LT(r.max_rss_kib, RSS_CEILING_KIB);
}

TEST(HostileHeaders, EachIsRefusedInSilenceWithoutOutputOrLargeMemory) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("in.ppm"), c.input);
    expect_refused_without_trace(dir, {"in.ppm"});
    EXPECT_EQ(read_file(dir.file("in.ppm")), c.input);
  }
}

TEST(HostileHeaders, InputThatIsADirectoryIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "in.ppm");
  expect_refused_without_trace(dir, {"in.ppm"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "in.ppm"));
}

// The table's fixtures are what they claim: the same full body behind a plain
// header is a picture the program converts. Without this, a broken body would
// make every case above pass for the wrong reason.
TEST(HostileHeaders, FixtureBodyIsAWholePicture) {
  EXPECT_EQ(full_body().size(), PICTURE_SAMPLE_BYTES);
  TempDir dir;
  write_file(dir.file("in.ppm"), "P6\n224 283\n255\n" + full_body());
  const ProcessResult r = run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(read_file(dir.file("screen.bin")).size(), 9074u);
  EXPECT_EQ(read_file(dir.file("preview.ppm")).size(), 190191u);
}

}  // namespace
