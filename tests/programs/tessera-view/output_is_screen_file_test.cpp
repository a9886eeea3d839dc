// An output that is the screen file, by whatever name, would replace the
// screen file with its own picture, or, should the write fail, lose it.
// tessera-view refuses it with one line and status 1, and writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

namespace fs = std::filesystem;

// How the output's name reaches the screen file.
enum class Naming {
  SAME_NAME,       // the screen file's own name
  SYMBOLIC_LINK,   // a link to the screen file
  HARD_LINK,       // a second name of the screen file
  SCREEN_IS_LINK,  // the screen file's name is a link to the output
};

struct Case {
  const char* id;
  Naming naming;
  const char* ending;
  long long file_limit;  // 0 for none; below either output, so that a write would fail
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.id; }

constexpr long long FILE_LIMIT = 8192;

const Case CASES[] = {
    {"SameNamePng", Naming::SAME_NAME, ".png", 0},
    {"SameNamePpm", Naming::SAME_NAME, ".ppm", 0},
    {"SymbolicLinkPng", Naming::SYMBOLIC_LINK, ".png", 0},
    {"SymbolicLinkPpm", Naming::SYMBOLIC_LINK, ".ppm", 0},
    {"HardLinkPng", Naming::HARD_LINK, ".png", 0},
    {"HardLinkPpm", Naming::HARD_LINK, ".ppm", 0},
    {"ScreenFileIsALinkToThePng", Naming::SCREEN_IS_LINK, ".png", 0},
    {"SameNamePngUnderAFileLimit", Naming::SAME_NAME, ".png", FILE_LIMIT},
    {"SymbolicLinkPpmUnderAFileLimit", Naming::SYMBOLIC_LINK, ".ppm", FILE_LIMIT},
    {"HardLinkPngUnderAFileLimit", Naming::HARD_LINK, ".png", FILE_LIMIT},
};

std::vector<std::string> inventory(const TempDir& dir) {
  std::vector<std::string> entries;
  for (const std::string& name : directory_entries(dir.path())) {
    const fs::path path = dir.path() / name;
    if (fs::is_symlink(path))
      entries.push_back(name + " -> " + fs::read_symlink(path).string());
    else
      entries.push_back(name + " " + sha256_hex(read_file(path.string())) + " x" +
                        std::to_string(fs::hard_link_count(path)));
  }
  return entries;
}

class OutputIsTheScreenFile : public ::testing::TestWithParam<Case> {};

TEST_P(OutputIsTheScreenFile, RefusedWithOneLineAndNothingWritten) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string screen = view_test::noise_screen_file(5, 6, 3, 10);
  std::string screen_name = "screen.bin";
  const std::string output_name = std::string("out") + c.ending;
  switch (c.naming) {
    case Naming::SAME_NAME: screen_name = output_name; break;
    case Naming::SYMBOLIC_LINK: fs::create_symlink(screen_name, dir.path() / output_name); break;
    case Naming::HARD_LINK: break;
    case Naming::SCREEN_IS_LINK: fs::create_symlink(output_name, dir.path() / screen_name); break;
  }
  const std::string real = c.naming == Naming::SCREEN_IS_LINK ? output_name : screen_name;
  write_file(dir.file(real), screen);
  if (c.naming == Naming::HARD_LINK) fs::create_hard_link(dir.path() / screen_name, dir.path() / output_name);
  const std::vector<std::string> before = inventory(dir);
  const std::string output = dir.file(output_name);

  const ProcessResult r = view_test::run_view({dir.file(screen_name), output}, c.file_limit);

  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error, "tessera-view: " + output + ": is the screen file itself\n");
  EXPECT_EQ(inventory(dir), before);
  EXPECT_TRUE(read_file(dir.file(real)) == screen);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputIsTheScreenFile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.id; });

}  // namespace
