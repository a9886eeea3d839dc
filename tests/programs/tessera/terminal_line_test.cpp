// A failing run of tessera says why in one line, but only where standard
// error is a terminal: scripts that read its standard error rely on its
// silence.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/terminal_process.h"

namespace {

// One failing run: args and line go through in_dir() with the same folder, so a path the program
// prints can be compared in full. Every case expects exit status 1, on a terminal and through a
// pipe.
struct Case {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  std::string line;               // the last line a terminal is told, "@" likewise
};

// Copies text one character at a time and puts dir in place of each '@': with dir "/tmp/x",
// "@/p.ppm" becomes "/tmp/x/p.ppm". Text without '@' comes back unchanged.
std::string in_dir(const std::string& text, const std::string& dir) {
  std::string out;
  for (const char c : text) out += c == '@' ? dir : std::string(1, c);
  return out;
}

TEST(TerminalLine, AFailureIsToldOnATerminalAndOnlyThere) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  // Complete for its size, 10 * 10 * 3 = 300 sample bytes, so only the size can be the reason for
  // refusal.
  write_file(dir.file("small.ppm"), e2e::p6_header(10, 10) + std::string(300, '\x40'));
  write_file(dir.file("bad.ppm"), "P6\n224\n255\n");
  const Case cases[] = {
      {"no arguments", {}, "tessera: usage: tessera INPUT_BASE PREVIEW_BASE SCREEN_FILE\n"},
      {"four arguments", {"a", "b", "c", "d"}, "tessera: usage: tessera INPUT_BASE PREVIEW_BASE SCREEN_FILE\n"},
      {"no picture", {"@/absent", "@/p", "@/s.bin"}, "tessera: @/absent.ppm: cannot open: No such file or directory\n"},
      {"a header cut short", {"@/bad", "@/p", "@/s.bin"},
       "tessera: @/bad.ppm: not a picture tessera reads (a 224 x 283 P6 picture)\n"},
      {"the wrong size", {"@/small", "@/p", "@/s.bin"},
       "tessera: @/small.ppm: is 10 x 10; tessera takes a 224 x 283 P6 picture\n"},
      {"the preview over the input", {"@/in", "@/in", "@/s.bin"}, "tessera: @/in.ppm: is the input picture\n"},
      {"the screen file over the input", {"@/in", "@/p", "@/in.ppm"}, "tessera: @/in.ppm: is the input picture\n"},
      {"both outputs one file", {"@/in", "@/p", "@/p.ppm"}, "tessera: @/p.ppm: is the same file as the preview @/p.ppm\n"},
      // After the conversion's progress lines.
      {"a screen file that cannot be made", {"@/in", "@/p", "@/missing/s.bin"},
       "tessera: @/missing/s.bin: cannot create: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(in_dir(a, dir.path()));
    const ProcessResult terminal = run_on_terminal(TESSERA_BINARY, args);
    // Status -1 without a signal is read as having no terminal to run on. A program killed by a
    // signal is not skipped and fails the status check below.
    if (terminal.exit_status == -1 && terminal.signal == 0) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(terminal.exit_status, 1);
    const std::string expected = in_dir(c.line, dir.path());
    const std::string& told = terminal.standard_error;
    // Must stop the case here: the sizes are unsigned, so a shorter text would make the
    // subtraction below wrap and substr() throw.
    ASSERT_GE(told.size(), expected.size()) << told;
    // Only the end is compared, because the last case prints progress lines before it fails.
    EXPECT_EQ(told.substr(told.size() - expected.size()), expected) << told;
    // One line of its own, after the progress lines if any.
    EXPECT_TRUE(told.size() == expected.size() || told[told.size() - expected.size() - 1] == '\n') << told;
    const ProcessResult piped = run_process(TESSERA_BINARY, args);
    EXPECT_EQ(piped.exit_status, 1);
    // Looks for the prefix alone, so that progress lines may still appear on a piped standard
    // error.
    EXPECT_EQ(piped.standard_error.find("tessera:"), std::string::npos) << piped.standard_error;
  }
}

// The piped run is the reference: equal standard error from both means that the terminal adds no
// line to a success.
TEST(TerminalLine, ASuccessfulRunOnATerminalPrintsOnlyItsProgressLines) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  const std::vector<std::string> args{dir.file("in"), dir.file("p"), dir.file("s.bin")};
  const ProcessResult terminal = run_on_terminal(TESSERA_BINARY, args);
  if (terminal.exit_status == -1 && terminal.signal == 0) GTEST_SKIP() << "no pseudo-terminal here";
  const ProcessResult piped = run_process(TESSERA_BINARY, args);
  EXPECT_EQ(terminal.exit_status, 0);
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(terminal.standard_error, piped.standard_error);
}

}  // namespace
