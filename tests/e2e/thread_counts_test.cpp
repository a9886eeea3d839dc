// The program on any number of search threads writes the files and progress
// lines of one thread, byte for byte; TESSERA_THREADS only changes the speed,
// and a value it does not take falls back on the processors there are.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/screen_fixtures.h"
#include "support/test_text.h"
#include "support/temp_dir.h"

namespace {

struct ThreadedRun {
  ProcessResult result;
  std::string screen;
  std::string preview;
};

// threads is the value TESSERA_THREADS is given, or null to leave it unset.
ThreadedRun convert_with(const std::string& input, const char* threads) {
  TempDir dir;
  write_file(dir.file("in.ppm"), input);
  std::vector<std::string> args;
  args.push_back(threads != nullptr ? std::string("TESSERA_THREADS=") + threads : "-u");
  if (threads == nullptr) args.push_back("TESSERA_THREADS");
  for (const std::string& a : {std::string(TESSERA_BINARY), dir.file("in"), dir.file("preview"), dir.file("screen.bin")})
    args.push_back(a);
  ThreadedRun run;
  run.result = run_process("/usr/bin/env", args);
  run.screen = read_file(dir.file("screen.bin"));
  run.preview = read_file(dir.file("preview.ppm"));
  return run;
}

struct Picture {
  const char* name;
  std::function<std::string()> file;
};

const Picture PICTURES[] = {
    {"sample", [] { return read_file(TESSERA_SAMPLE_PPM); }},
    {"seeded noise", [] { return p6_file(*picture_random(REFERENCE_NOISE_SEED)); }},
    {"gradient", [] { return p6_file(*picture_gradient()); }},
    {"flat white", [] { return p6_file(*picture_from([](int, int, int) { return std::uint8_t{255}; })); }},
};

void PrintTo(const Picture& picture, std::ostream* out) { *out << picture.name; }

class ThreadCounts : public testing::TestWithParam<Picture> {};

TEST_P(ThreadCounts, GiveTheFilesAndLinesOfOneThread) {
  const std::string input = GetParam().file();
  const ThreadedRun one = convert_with(input, "1");
  ASSERT_EQ(one.result.exit_status, 0);
  ASSERT_TRUE(e2e::is_complete_progress(one.result.standard_error));
  ASSERT_EQ(one.screen.size(), e2e::SCREEN_FILE_SIZE);
  // Counts the variable takes, and values it refuses, which mean "every
  // processor"; null leaves it unset.
  // (The parsing of every kind of value is the unit tests' business.)
  const char* const counts[] = {"2", "3", "13", "256", nullptr, "0", "many"};
  for (const char* threads : counts) {
    SCOPED_TRACE(threads != nullptr ? std::string("TESSERA_THREADS=\"") + threads + "\"" : "TESSERA_THREADS unset");
    const ThreadedRun run = convert_with(input, threads);
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error, one.result.standard_error);
    EXPECT_TRUE(run.screen == one.screen) << "the screen files differ";
    EXPECT_TRUE(run.preview == one.preview) << "the previews differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ThreadCounts, testing::ValuesIn(PICTURES),
                         [](const testing::TestParamInfo<Picture>& info) { return parameter_name(info.param.name); });

}  // namespace
