// ctest label: script
// tessera-convert-folder: the batch script, run on the built programs. Its
// scratch previews live in a folder of its own, so the output folder may be
// the input folder; a link to a picture is a picture; wrong viewer options
// fail before any conversion; a program it cannot find is named with the
// variable to set.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/open_files.h"
#include "support/running_process.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

namespace fs = std::filesystem;

// A picture other than the sample, so that converting the wrong one shows.
std::string other_picture() {
  return e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT) +
         e2e::pattern_samples(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT, 3);
}

// The screen file tessera makes of a picture, run on its own.
std::string screen_of(const std::string& picture) {
  TempDir dir;
  write_file(dir.file("in.ppm"), picture);
  run_process(TESSERA_BINARY, {dir.file("in"), dir.file("preview"), dir.file("screen.bin")});
  return read_file(dir.file("screen.bin"));
}

class BatchScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs just built, two jobs at once, and a scratch place of the
    // test's own, which must be empty again after every run.
    setenv("TESSERA", TESSERA_BINARY, 1);
    setenv("TESSERA_VIEW", TESSERA_VIEW_BINARY, 1);
    setenv("JOBS", "2", 1);
    fs::create_directory(scratch_);
  }
  void TearDown() override {
    for (const char* name : {"TESSERA", "TESSERA_VIEW", "JOBS"}) unsetenv(name);
  }
  // TMPDIR only for the script: the test's own folders stay where they are.
  ProcessResult run(const std::vector<std::string>& args) {
    setenv("TMPDIR", scratch_.c_str(), 1);
    ProcessResult r = run_process(TESSERA_CONVERT_FOLDER, args);
    unsetenv("TMPDIR");
    return r;
  }

  TempDir place_;
  const fs::path scratch_ = place_.path() / "tmp";
};

// foo.preview.ppm beside foo.ppm is a picture like any other: it is converted,
// and no preview of foo's run takes its place.
TEST_F(BatchScript, OutputFolderMayBeTheInputFolder) {
  TempDir dir;
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const std::string other = other_picture();
  write_file(dir.file("foo.ppm"), sample);
  write_file(dir.file("foo.preview.ppm"), other);

  const ProcessResult r = run({dir.path().string(), dir.path().string()});

  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"foo.bin", "foo.png", "foo.ppm", "foo.preview.bin",
                                                                      "foo.preview.png", "foo.preview.ppm"}));
  EXPECT_TRUE(read_file(dir.file("foo.ppm")) == sample);
  EXPECT_TRUE(read_file(dir.file("foo.preview.ppm")) == other) << "an input picture was replaced";
  EXPECT_TRUE(read_file(dir.file("foo.bin")) == screen_of(sample));
  EXPECT_TRUE(read_file(dir.file("foo.preview.bin")) == screen_of(other));
  EXPECT_TRUE(view_test::read_png(dir.file("foo.preview.png")));
  EXPECT_TRUE(directory_entries(scratch_).empty()) << "the scratch folder was left";
}

TEST_F(BatchScript, LinkToAPictureIsConverted) {
  TempDir dir;
  fs::create_directory(dir.path() / "pictures");
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("pictures/pic.ppm"), read_file(TESSERA_SAMPLE_PPM));
  fs::create_symlink("../pictures/pic.ppm", dir.path() / "in/linked.ppm");

  const ProcessResult r = run({dir.file("in"), dir.file("out")});

  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(directory_entries(dir.path() / "out"), (std::vector<std::string>{"linked.bin", "linked.png"}));
  EXPECT_TRUE(read_file(dir.file("out/linked.bin")) == screen_of(read_file(TESSERA_SAMPLE_PPM)));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "in/linked.ppm"));
  EXPECT_TRUE(directory_entries(scratch_).empty());
}

// The viewer's options are read once, by the viewer, before the first
// picture: a wrong one gives its reason and usage and status 2, and nothing
// is converted or made.
TEST_F(BatchScript, WrongViewerOptionFailsBeforeAnyConversion) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("in/pic.ppm"), read_file(TESSERA_SAMPLE_PPM));

  const ProcessResult r = run({dir.file("in"), dir.file("out"), "--scale", "99"});

  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error.rfind("tessera-view: --scale takes a whole number from 1 to 16, not '99'\nUsage: ", 0),
            0u)
      << r.standard_error;
  EXPECT_EQ(r.standard_error.find("tessera-view: --scale", 1), std::string::npos) << "the options were read twice";
  EXPECT_FALSE(file_exists(dir.file("out")));
  EXPECT_EQ(directory_entries(dir.path() / "in"), std::vector<std::string>{"pic.ppm"});
  EXPECT_TRUE(directory_entries(scratch_).empty());
}

// Ctrl-C reaches the script and its jobs at once (one process group): the
// scratch folder goes, and no output is left half-written, whenever it comes.
TEST_F(BatchScript, InterruptedBatchLeavesNoScratchFolderAndNoPartialOutput) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  for (int i = 0; i < 4; ++i) write_file(dir.file("in/pic" + std::to_string(i) + ".ppm"), read_file(TESSERA_SAMPLE_PPM));
  StartOptions options;
  options.own_process_group = true;
  setenv("TMPDIR", scratch_.c_str(), 1);
  RunningProcess batch(TESSERA_CONVERT_FOLDER, {dir.file("in"), dir.file("out"), "--scale", "16"}, options);
  unsetenv("TMPDIR");
  ASSERT_TRUE(batch.started());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A job is writing an output (the script's traps are set long before), or
  // the script has ended.
  const auto under_way = [&] {
    for (const pid_t job : group_members(batch.pid()))
      if (has_file_open_in(job, dir.path() / "out")) return true;
    return false;
  };
  while (!batch.ended() && !under_way() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  batch.signal(SIGINT);
  const ProcessResult r = batch.wait();
  // The script may end before its jobs have: a viewer the signal reached is
  // still removing its temporary file, one it missed is still writing. The
  // folder is judged once the whole group is gone.
  const auto group_gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kill(-batch.pid(), 0) == 0 && std::chrono::steady_clock::now() < group_gone_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_NE(kill(-batch.pid(), 0), 0) << "the batch's jobs did not end";
  EXPECT_TRUE(r.signal == SIGINT || r.exit_status == 0) << r.exit_status << " " << r.signal << r.standard_error;
  EXPECT_TRUE(directory_entries(scratch_).empty()) << "the scratch folder was left";
  for (const std::string& name : directory_entries(dir.path() / "out")) {
    SCOPED_TRACE(name);
    ASSERT_NE(name[0], '.') << "a temporary file was left";
    const std::string path = dir.file("out/" + name);
    if (name.ends_with(".bin"))
      EXPECT_TRUE(e2e::is_well_formed_screen_file(read_file(path)));
    else
      EXPECT_TRUE(view_test::read_png(path));
  }
}

// Folders named like options are folders: neither find nor mkdir may take
// them for one (find would read "-delete" as its action).
TEST_F(BatchScript, FoldersNamedLikeOptionsAreFolders) {
  TempDir dir;
  for (const char* folder : {"-delete", "-pics"}) {
    fs::create_directory(dir.path() / folder);
    write_file(dir.file(std::string(folder) + "/pic.ppm"), read_file(TESSERA_SAMPLE_PPM));
    write_file(dir.file(std::string(folder) + "/notes.txt"), "kept");
  }
  write_file(dir.file("around.txt"), "kept");
  setenv("TMPDIR", scratch_.c_str(), 1);
  const ProcessResult deleting = run_process(TESSERA_CONVERT_FOLDER, {"-delete", "-out"}, dir.path().string());
  const ProcessResult pics = run_process(TESSERA_CONVERT_FOLDER, {"-pics", "-out2"}, dir.path().string());
  unsetenv("TMPDIR");
  EXPECT_EQ(deleting.exit_status, 0) << deleting.standard_error;
  EXPECT_EQ(pics.exit_status, 0) << pics.standard_error;
  EXPECT_EQ(directory_entries(dir.path()),
            (std::vector<std::string>{"-delete", "-out", "-out2", "-pics", "around.txt"}));
  EXPECT_EQ(directory_entries(dir.path() / "-delete"), (std::vector<std::string>{"notes.txt", "pic.ppm"}));
  EXPECT_EQ(directory_entries(dir.path() / "-out"), (std::vector<std::string>{"pic.bin", "pic.png"}));
  EXPECT_EQ(directory_entries(dir.path() / "-out2"), (std::vector<std::string>{"pic.bin", "pic.png"}));
  EXPECT_TRUE(read_file(dir.file("-out/pic.bin")) == screen_of(read_file(TESSERA_SAMPLE_PPM)));
}

}  // namespace

namespace {

// Two names that differ only by a newline at the end of the base name are
// two pictures, with two screen files.
TEST_F(BatchScript, NamesEndingInANewlineStayWhole) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const std::string other = other_picture();
  write_file(dir.file("in/a.ppm"), sample);
  write_file(dir.file("in/a\n.ppm"), other);

  const ProcessResult r = run({dir.file("in"), dir.file("out")});

  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(directory_entries(dir.path() / "out"),
            (std::vector<std::string>{"a\n.bin", "a\n.png", "a.bin", "a.png"}));
  EXPECT_TRUE(read_file(dir.file("out/a.bin")) == screen_of(sample));
  EXPECT_TRUE(read_file(dir.file("out/a\n.bin")) == screen_of(other));
}

// JOBS is a count of 1 or more; 0 would start every picture at once. A wrong
// one is a usage error before anything is made; an empty one is the default.
TEST_F(BatchScript, JobsMustBeACountOfOneOrMore) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("in/pic.ppm"), read_file(TESSERA_SAMPLE_PPM));
  // Numbers past what the shell's arithmetic holds would wrap to 1 or fail.
  for (const char* jobs : {"0", "-1", "two", "1.5", "00", " 2", "18446744073709551617", "9223372036854775808", "10000"}) {
    SCOPED_TRACE(jobs);
    setenv("JOBS", jobs, 1);
    const ProcessResult r = run({dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.standard_error.find("JOBS must be a whole number of 1 or more, at most 9999"), std::string::npos)
        << r.standard_error;
    EXPECT_FALSE(file_exists(dir.file("out")));
  }
  for (const char* jobs : {"", "1", "08", "0009999"}) {
    SCOPED_TRACE(jobs);
    setenv("JOBS", jobs, 1);
    const ProcessResult r = run({dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_TRUE(file_exists(dir.file("out/pic.bin")));
  }
  EXPECT_TRUE(directory_entries(scratch_).empty());
}

// --help is the usage and what the script does, on standard output; an input
// folder that is not there is named before anything is made, rather than
// left to find's own message.
TEST_F(BatchScript, HelpAndAMissingInputFolder) {
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.standard_output.rfind("usage: tessera-convert-folder INPUT_FOLDER OUTPUT_FOLDER", 0), 0u)
      << help.standard_output;
  EXPECT_NE(help.standard_output.find("Exit status: 0 when every picture"), std::string::npos);
  EXPECT_EQ(help.standard_error, "");
  TempDir dir;
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "--shared" : "one by one");
    setenv("TESSERA_FRAMES", TESSERA_FRAMES_BINARY, 1);
    std::vector<std::string> args{dir.file("missing"), dir.file("out")};
    if (shared) args.insert(args.begin(), "--shared");
    const ProcessResult r = run(args);
    unsetenv("TESSERA_FRAMES");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.standard_error, "tessera-convert-folder: " + dir.file("missing") + ": not a folder\n");
    EXPECT_FALSE(file_exists(dir.file("out")));
  }
}

// A program the script cannot run is named with the variable to set, before
// anything is made, rather than failing picture by picture with the shell's
// "command not found".
TEST_F(BatchScript, AProgramThatCannotBeFoundIsNamedWithItsVariable) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("in/pic.ppm"), read_file(TESSERA_SAMPLE_PPM));
  struct Case {
    const char* variable;
    bool shared;
  };
  for (const Case& c : {Case{"TESSERA", false}, Case{"TESSERA_VIEW", false}, Case{"TESSERA_FRAMES", true},
                        Case{"TESSERA_VIEW", true}}) {
    SCOPED_TRACE(testing::Message() << c.variable << (c.shared ? " with --shared" : ""));
    setenv("TESSERA_FRAMES", TESSERA_FRAMES_BINARY, 1);
    const std::string missing = dir.file("no-such-program");
    setenv(c.variable, missing.c_str(), 1);
    std::vector<std::string> args{dir.file("in"), dir.file("out")};
    if (c.shared) args.insert(args.begin(), "--shared");
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.standard_error.find(missing + ": cannot be run: put it on PATH, or set " + c.variable +
                                    " to the program (as " + c.variable + "=build/bin/no-such-program)"),
              std::string::npos)
        << r.standard_error;
    EXPECT_FALSE(file_exists(dir.file("out")));
    setenv("TESSERA", TESSERA_BINARY, 1);
    setenv("TESSERA_VIEW", TESSERA_VIEW_BINARY, 1);
  }
  unsetenv("TESSERA_FRAMES");
  EXPECT_TRUE(directory_entries(scratch_).empty());
}

}  // namespace

namespace {

// --shared: the folder's pictures as one sequence in name order, through
// tessera-frames: the files it gives when run on the sorted names itself,
// one set of colours for all, and a picture of each screen.
TEST_F(BatchScript, SharedConvertsTheFolderAsOneSequence) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("in/b.ppm"), other_picture());
  write_file(dir.file("in/a.ppm"), read_file(TESSERA_SAMPLE_PPM));
  write_file(dir.file("in/B.ppm"), read_file(TESSERA_SAMPLE_PPM));
  setenv("TESSERA_FRAMES", TESSERA_FRAMES_BINARY, 1);
  const ProcessResult r = run({"--shared", dir.file("in"), dir.file("out"), "--steady", "0"});
  unsetenv("TESSERA_FRAMES");
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(directory_entries(dir.path() / "out"),
            (std::vector<std::string>{"B.bin", "B.png", "a.bin", "a.png", "b.bin", "b.png"}));
  // The same run by hand, in the C locale's order: B, a, b.
  const ProcessResult direct = run_process(
      TESSERA_FRAMES_BINARY, {"--steady", "0", dir.file("direct"), dir.file("in/B.ppm"), dir.file("in/a.ppm"),
                              dir.file("in/b.ppm")});
  ASSERT_EQ(direct.exit_status, 0) << direct.standard_error;
  for (const char* name : {"B.bin", "a.bin", "b.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file(dir.file(std::string("out/") + name)) == read_file(dir.file(std::string("direct/") + name)));
  }
  // The frames went in the C locale's order: their lines say so.
  const std::size_t upper = r.standard_error.find("in/B.ppm: error=");
  const std::size_t lower = r.standard_error.find("in/a.ppm: error=");
  const std::size_t last = r.standard_error.find("in/b.ppm: error=");
  ASSERT_NE(upper, std::string::npos) << r.standard_error;
  EXPECT_LT(upper, lower);
  EXPECT_LT(lower, last);
  EXPECT_TRUE(view_test::read_png(dir.file("out/a.png")));
  EXPECT_EQ(read_file(dir.file("out/a.bin")).substr(0, 2), read_file(dir.file("out/b.bin")).substr(0, 2));
}

// --shared: tessera-view's options after --view reach every picture; the
// previews of a run into the input folder are not taken as pictures by the
// next; a picture named ".ppm" has its picture drawn as tessera-frames names
// it; a --delta with no value is refused, not written to a file named "--".
TEST_F(BatchScript, SharedPassesViewerOptionsAndKeepsItsOwnOutputsApart) {
  TempDir dir;
  fs::create_directory(dir.path() / "in");
  write_file(dir.file("in/a.ppm"), read_file(TESSERA_SAMPLE_PPM));
  write_file(dir.file("in/.ppm"), other_picture());
  write_file(dir.file("in/z.ppm"), other_picture());
  setenv("TESSERA_FRAMES", TESSERA_FRAMES_BINARY, 1);
  const ProcessResult first = run({"--shared", dir.file("in"), dir.file("in"), "--previews", "--view", "--scale", "2"});
  ASSERT_EQ(first.exit_status, 0) << first.standard_error;
  const std::vector<std::string> after_first = directory_entries(dir.path() / "in");
  EXPECT_EQ(after_first, (std::vector<std::string>{".ppm", ".ppm.bin", ".ppm.png", ".ppm.preview.ppm", "a.bin", "a.png",
                                                   "a.ppm", "a.preview.ppm", "z.bin", "z.png", "z.ppm", "z.preview.ppm"}));
  const std::optional<view_test::Picture> png = view_test::read_png(dir.file("in/z.png"));
  ASSERT_TRUE(png);
  const std::optional<view_test::Picture> plain = [&] {
    run_process(TESSERA_VIEW_BINARY, {dir.file("in/z.bin"), dir.file("plain.png")});
    return view_test::read_png(dir.file("plain.png"));
  }();
  ASSERT_TRUE(plain);
  EXPECT_EQ(png->width, 2 * plain->width);
  // Run again: the same three pictures, the same files.
  const std::string screen = read_file(dir.file("in/a.bin"));
  const ProcessResult second = run({"--shared", dir.file("in"), dir.file("in"), "--previews"});
  ASSERT_EQ(second.exit_status, 0) << second.standard_error;
  EXPECT_EQ(directory_entries(dir.path() / "in"), after_first);
  EXPECT_TRUE(read_file(dir.file("in/a.bin")) == screen);
  const ProcessResult no_value = run({"--shared", dir.file("in"), dir.file("out"), "--delta"});
  unsetenv("TESSERA_FRAMES");
  EXPECT_EQ(no_value.exit_status, 2) << no_value.standard_error;
  EXPECT_FALSE(file_exists(dir.file("out")));
  EXPECT_FALSE(file_exists(dir.file("--")));
  EXPECT_TRUE(directory_entries(scratch_).empty());
}

}  // namespace
