// ctest label: files
// What every program's outputs share, for each of tessera (its screen file),
// tessera-view (its picture) and tessera-frames (its delta file, which may
// be named anywhere): an output appears whole or not at all, a failed write
// leaves the old file as it was with its mode, a replaced file keeps its
// permission bits, a new one gets what the umask leaves, a link is written
// at its target and stays, a dangling link gets its target made, a file with
// a second name is written in place for every name, and a device, a folder
// or a missing folder is never turned into or left with a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/view_helpers.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD_OUTPUT = "an older output\n";
// The one delta file of a single frame: its header and the frame whole.
constexpr std::size_t ONE_FRAME_DELTA_BYTES = 16 + 4 + 2 + 1 + 9072;

struct Program {
  const char* name;
  // Puts the program's input in dir, and runs it so that it writes output
  // (any other file it writes goes to dir/aside/); limit > 0 sets the
  // file-size limit.
  std::function<ProcessResult(const TempDir& dir, const std::string& output, long long limit)> run;
  // Whether bytes are a whole output of the program.
  std::function<bool(const std::string& bytes)> whole;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program PROGRAMS[] = {
    {"tessera",
     [](const TempDir& dir, const std::string& output, long long limit) {
       write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
       fs::create_directories(dir.path() / "aside");
       return run_process(TESSERA_BINARY, {dir.file("in"), dir.file("aside/preview"), output}, "", limit);
     },
     [](const std::string& bytes) { return bytes.size() == e2e::SCREEN_FILE_SIZE; }},
    {"tessera-view",
     [](const TempDir& dir, const std::string& output, long long limit) {
       write_file(dir.file("screen.bin"), view_test::noise_screen_file(7, 6, 3, 10));
       return view_test::run_view({dir.file("screen.bin"), output}, limit);
     },
     [](const std::string& bytes) {
       const std::optional<view_test::Picture> picture = view_test::parse_ppm(bytes);
       return picture && picture->width == 224 && picture->height == 288;
     }},
    {"tessera-frames",
     [](const TempDir& dir, const std::string& output, long long limit) {
       write_file(dir.file("f.ppm"), read_file(TESSERA_SAMPLE_PPM));
       return run_process(TESSERA_FRAMES_BINARY, {"--delta", output, dir.file("aside"), dir.file("f.ppm")}, "",
                          limit);
     },
     [](const std::string& bytes) {
       return bytes.size() == ONE_FRAME_DELTA_BYTES && bytes.rfind("TESSERA-DELTA 2\n", 0) == 0;
     }},
};

// The entries of a folder, but for the program's own input and aside/.
std::vector<std::string> outputs_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : directory_entries(folder))
    if (name != "in.ppm" && name != "screen.bin" && name != "f.ppm" && name != "aside") found.push_back(name);
  return found;
}

fs::perms mode_of(const std::string& path) { return fs::status(path).permissions(); }

class WholeOutputs : public testing::TestWithParam<Program> {};

// Past a file-size limit the write fails: the old file stays byte for byte
// with its mode, and nothing else is left beside it.
TEST_P(WholeOutputs, FailedWriteKeepsTheOldFileAndItsMode) {
  TempDir dir;
  write_file(dir.file("out.ppm"), OLD_OUTPUT);
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(dir.file("out.ppm"), mode);
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 8192);
  EXPECT_EQ(r.exit_status, 1) << r.standard_error;
  EXPECT_EQ(read_file(dir.file("out.ppm")), OLD_OUTPUT);
  EXPECT_EQ(mode_of(dir.file("out.ppm")), mode);
  EXPECT_EQ(outputs_in(dir.path()), std::vector<std::string>{"out.ppm"});
}

// A longer old file is replaced whole, not overwritten at its start.
TEST_P(WholeOutputs, ReplacedFileKeepsItsPermissionBitsAndNothingOfItsOldBytes) {
  TempDir dir;
  write_file(dir.file("out.ppm"), std::string(300000, 'x'));
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;  // 0604
  fs::permissions(dir.file("out.ppm"), mode);
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 0);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(GetParam().whole(read_file(dir.file("out.ppm"))));
  EXPECT_EQ(mode_of(dir.file("out.ppm")), mode);
  EXPECT_EQ(outputs_in(dir.path()), std::vector<std::string>{"out.ppm"});
}

// A new file has the mode that creating it with fopen would give: 0666 less
// the umask.
TEST_P(WholeOutputs, NewFileGetsTheModeTheUmaskLeaves) {
  TempDir dir;
  const mode_t saved = umask(027);
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 0);
  umask(saved);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(GetParam().whole(read_file(dir.file("out.ppm"))));
  EXPECT_EQ(mode_of(dir.file("out.ppm")), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A name that is a link (here, one link to another, relative, into a
// subfolder) is written at the end of the chain; the links stay.
TEST_P(WholeOutputs, LinkIsWrittenAtItsTargetAndStays) {
  TempDir dir;
  fs::create_directory(dir.path() / "pictures");
  write_file(dir.file("pictures/real.ppm"), OLD_OUTPUT);
  fs::create_symlink("pictures/real.ppm", dir.path() / "middle.ppm");
  fs::create_symlink(dir.file("middle.ppm"), dir.path() / "out.ppm");  // absolute
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 0);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out.ppm"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "out.ppm"), dir.file("middle.ppm"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "middle.ppm"));
  EXPECT_TRUE(GetParam().whole(read_file(dir.file("pictures/real.ppm"))));
  EXPECT_EQ(directory_entries(dir.path() / "pictures"), std::vector<std::string>{"real.ppm"});
  EXPECT_EQ(outputs_in(dir.path()), (std::vector<std::string>{"middle.ppm", "out.ppm", "pictures"}));
}

// A link to a name that does not exist yet makes the file there, as fopen
// would.
TEST_P(WholeOutputs, DanglingLinkGetsItsTargetMade) {
  TempDir dir;
  fs::create_symlink("made.ppm", dir.path() / "out.ppm");
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 0);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out.ppm"));
  EXPECT_TRUE(GetParam().whole(read_file(dir.file("made.ppm"))));
  EXPECT_EQ(outputs_in(dir.path()), (std::vector<std::string>{"made.ppm", "out.ppm"}));
}

// A file with a second name is written in place, so that every name of it
// shows the new output, as a plain write would.
TEST_P(WholeOutputs, HardLinkedFileIsWrittenInPlaceForEveryName) {
  TempDir dir;
  write_file(dir.file("out.ppm"), OLD_OUTPUT);
  fs::create_hard_link(dir.path() / "out.ppm", dir.path() / "other.ppm");
  const ProcessResult r = GetParam().run(dir, dir.file("out.ppm"), 0);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(GetParam().whole(read_file(dir.file("out.ppm"))));
  EXPECT_EQ(read_file(dir.file("other.ppm")), read_file(dir.file("out.ppm")));
  EXPECT_EQ(fs::hard_link_count(dir.path() / "out.ppm"), 2u);
}

// A device that fills up (named through a link, since tessera-view takes
// only names that end as a picture's do) fails the run and stays the device
// it was.
TEST_P(WholeOutputs, FullDeviceFailsAndStaysADevice) {
  struct stat info {};
  if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  fs::create_symlink("/dev/full", dir.path() / "full.ppm");
  const ProcessResult r = GetParam().run(dir, dir.file("full.ppm"), 0);
  EXPECT_EQ(r.exit_status, 1) << r.standard_error;
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "full.ppm"));
  EXPECT_EQ(outputs_in(dir.path()), std::vector<std::string>{"full.ppm"});
}

// An output in a folder that is not there, or that is a folder itself,
// fails the run and makes nothing.
TEST_P(WholeOutputs, OutputThatCannotBeAFileFailsAndMakesNothing) {
  for (const char* name : {"missing/out.ppm", "folder.ppm"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    fs::create_directory(dir.path() / "folder.ppm");
    const ProcessResult r = GetParam().run(dir, dir.file(name), 0);
    EXPECT_EQ(r.exit_status, 1) << r.standard_error;
    EXPECT_EQ(outputs_in(dir.path()), std::vector<std::string>{"folder.ppm"});
    EXPECT_TRUE(directory_entries(dir.path() / "folder.ppm").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, WholeOutputs, testing::ValuesIn(PROGRAMS),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
