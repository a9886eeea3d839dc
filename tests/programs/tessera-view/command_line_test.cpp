// tessera-view's command line: --help and --version on standard output with
// status 0; every wrong command line the usage on standard error, status 2,
// and nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

// Runs the viewer as a child process with hand-made argument lists and checks its exit status,
// both output streams and what is left in the folder. The fixture gives each test its own
// temporary folder holding one generated screen file, and the output names point into that folder,
// so a picture written by mistake shows up in the listing. The usage line ties the two outcomes
// together: help must begin with it on standard output, and a usage error must carry it right
// after the reason on standard error.
const std::string USAGE_LINE = "Usage: tessera-view [--scale N] [--border N] SCREEN_FILE OUTPUT\n";

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir_.file("screen.bin"), view_test::noise_screen_file(5, 0, 0, 0)); }
  TempDir dir_;
};

TEST_F(CommandLine, HelpGoesToStandardOutput) {
  // Help must win wherever it stands: alone, between two names that would otherwise make a
  // complete command line, and ahead of an unknown option.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {dir_.file("screen.bin"), "--help", dir_.file("out.png")},
        {"--help", "--no-such-option"}}) {
    const ProcessResult r = view_test::run_view(args);
    EXPECT_EQ(r.exit_status, 0);
    // Searching backwards from position 0 can match only at the very start, so a usage line
    // further down fails.
    EXPECT_EQ(r.standard_output.rfind(USAGE_LINE, 0), 0u) << r.standard_output;
    EXPECT_NE(r.standard_output.find("--border N"), std::string::npos);
    EXPECT_NE(r.standard_output.find("--scale N"), std::string::npos);
    EXPECT_EQ(r.standard_error, "");
  }
  EXPECT_EQ(directory_entries(dir_.path().string()), std::vector<std::string>{"screen.bin"});
}

TEST_F(CommandLine, VersionIsTheProjectVersion) {
  const ProcessResult r = view_test::run_view({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, std::string("tessera-view ") + TESSERA_VERSION + "\n");
  EXPECT_EQ(r.standard_error, "");
}

TEST_F(CommandLine, UsageErrorsExitWithTwoAndWriteNothing) {
  const std::string screen = dir_.file("screen.bin");
  const std::string png = dir_.file("out.png");
  // The reason need only occur somewhere in the first line, so the full wording of a range is
  // spelt out once and later rows check just the quoted value. That value must come back as typed:
  // 99999999999999999999 is beyond 64 bits, so a message built from a converted number would not
  // match.
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* reason;  // in the first line
  } cases[] = {
      {"no arguments", {}, "a screen file and an output file are needed"},
      {"one argument", {screen}, "a screen file and an output file are needed"},
      {"three arguments", {screen, png, dir_.file("more.png")}, "too many arguments"},
      {"unknown long option", {"--colour", screen, png}, "unknown option '--colour'"},
      {"unknown short option", {"-s", "2", screen, png}, "unknown option '-s'"},
      {"scale without a value", {screen, png, "--scale"}, "--scale needs a number from 1 to 16"},
      {"scale 0", {"--scale", "0", screen, png}, "--scale takes a whole number from 1 to 16, not '0'"},
      {"scale 17", {"--scale", "17", screen, png}, "not '17'"},
      {"scale not a number", {"--scale", "two", screen, png}, "not 'two'"},
      {"scale with a trailing letter", {"--scale", "2x", screen, png}, "not '2x'"},
      {"scale negative", {"--scale=-1", screen, png}, "not '-1'"},
      {"scale with a sign", {"--scale", "+2", screen, png}, "not '+2'"},
      {"scale empty after =", {"--scale=", screen, png}, "not ''"},
      {"scale huge", {"--scale", "99999999999999999999", screen, png}, "not '99999999999999999999'"},
      {"border 65", {"--border", "65", screen, png}, "--border takes a whole number from 0 to 64, not '65'"},
      {"border with a blank", {"--border", " 1", screen, png}, "not ' 1'"},
      {"border fraction", {"--border=1.5", screen, png}, "not '1.5'"},
      {"output ending .gif", {screen, dir_.file("out.gif")}, "must end in .png or .ppm"},
      {"output without ending", {screen, dir_.file("out")}, "must end in .png or .ppm"},
      {"output ending .pngx", {screen, dir_.file("out.pngx")}, "must end in .png or .ppm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessResult r = view_test::run_view(c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.standard_output, "");
    const std::size_t first_end = r.standard_error.find('\n');
    // Without a newline the positions below mean nothing, so this ends the whole test, later cases
    // included.
    ASSERT_NE(first_end, std::string::npos) << r.standard_error;
    const std::string first_line = r.standard_error.substr(0, first_end);
    EXPECT_EQ(first_line.rfind("tessera-view: ", 0), 0u) << first_line;
    EXPECT_NE(first_line.find(c.reason), std::string::npos) << first_line;
    // Compares only as many characters as the usage line has, so more help may follow it. If
    // nothing follows the newline, the start equals the string's length, which compare accepts and
    // reports as a mismatch.
    EXPECT_EQ(r.standard_error.compare(first_end + 1, USAGE_LINE.size(), USAGE_LINE), 0) << r.standard_error;
    EXPECT_EQ(directory_entries(dir_.path().string()), std::vector<std::string>{"screen.bin"});
  }
}

}  // namespace
