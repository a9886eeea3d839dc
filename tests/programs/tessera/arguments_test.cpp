// The program takes exactly three arguments; any other count ends the run
// before anything is read or written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

struct ArgumentCase {
  const char* name;
  std::vector<std::string> names;  // arguments, as file names inside the test directory
};

TEST(Arguments, AnyCountButThreeFailsSilentlyAndWritesNothing) {
  const ArgumentCase cases[] = {
      {"no argument", {}},
      {"one argument", {"in"}},
      {"two arguments", {"in", "preview"}},
      {"four arguments", {"in", "preview", "screen.bin", "extra"}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A valid picture under the first argument, so that only the count is wrong.
    write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
    std::vector<std::string> args;
    for (const std::string& n : c.names) args.push_back(dir.file(n));

    const ProcessResult r = run_process(TESSERA_BINARY, args);

    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"in.ppm"});
  }
}

}  // namespace
