// ctest label: slow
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
    // Ties between brd and aux everywhere, which forbid the swap skips.
    {"split pairs", [] { return p6_file(*split_pairs_input(604)); }},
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

// Under a limit on the address space (ulimit -v), a search thread whose
// memory or stack cannot be had is left out: many threads give the files of
// one, where one fits at all. The limit starts where a run once met the fault
// and grows until one thread fits on this system.
TEST(ThreadsUnderLimits, AnAddressSpaceLimitGivesTheFilesOfOneThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any such limit";
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's runtime needs more address space than any such limit";
#endif
#endif
  const char* const prlimit = "/usr/bin/prlimit";
  if (!file_exists(prlimit)) GTEST_SKIP() << "no prlimit (util-linux) here";
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  const auto run = [&](long long kib, const char* threads, const std::string& name) {
    ThreadedRun out;
    out.result = run_process(prlimit, {"--as=" + std::to_string(kib * 1024), "--", "/usr/bin/env",
                                       std::string("TESSERA_THREADS=") + threads, TESSERA_BINARY, dir.file("in"),
                                       dir.file(name + "-preview"), dir.file(name + ".bin")});
    out.screen = read_file(dir.file(name + ".bin"));
    out.preview = read_file(dir.file(name + "-preview.ppm"));
    return out;
  };
  constexpr long long FIRST_LIMIT_KIB = 12000;
  constexpr long long LAST_LIMIT_KIB = 64 * 1024;
  long long limit = FIRST_LIMIT_KIB;
  ThreadedRun one = run(limit, "1", "one");
  while (one.result.exit_status != 0 && limit < LAST_LIMIT_KIB) {
    limit += 4096;
    one = run(limit, "1", "one");
  }
  ASSERT_EQ(one.result.exit_status, 0) << "one thread does not fit in " << limit << " KiB";
  SCOPED_TRACE(testing::Message() << "limit " << limit << " KiB");
  const ThreadedRun many = run(limit, "256", "many");
  EXPECT_EQ(many.result.exit_status, 0) << "more threads failed where one did not";
  EXPECT_EQ(many.result.standard_error, one.result.standard_error);
  EXPECT_TRUE(many.screen == one.screen) << "the screen files differ";
  EXPECT_TRUE(many.preview == one.preview) << "the previews differ";
#endif
}

}  // namespace
