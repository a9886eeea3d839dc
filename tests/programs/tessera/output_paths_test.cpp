// ctest label: files
// Where the two output files go when one of them lands on a file the run has
// already used: the input is never written over, and neither output over the
// other. Outputs that cannot be written are in failing_outputs_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

enum class Output { PREVIEW, SCREEN_FILE };

// How the output's name reaches the input picture, pic.ppm.
enum class Naming {
  SAME_NAME,      // the name of the input itself
  SYMBOLIC_LINK,  // other.ppm, a link to pic.ppm
  HARD_LINK,      // other.ppm, a second name of pic.ppm
  INPUT_IS_LINK,  // pic.ppm is a link to real.ppm, and the output is real.ppm
};

struct InputCase {
  const char* id;
  Output output;
  Naming naming;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.id; }

const InputCase INPUT_CASES[] = {
    {"PreviewOfTheSameName", Output::PREVIEW, Naming::SAME_NAME},
    {"PreviewThroughASymbolicLink", Output::PREVIEW, Naming::SYMBOLIC_LINK},
    {"PreviewThroughAHardLink", Output::PREVIEW, Naming::HARD_LINK},
    {"PreviewOverTheFileTheInputLinksTo", Output::PREVIEW, Naming::INPUT_IS_LINK},
    {"ScreenFileOfTheSameName", Output::SCREEN_FILE, Naming::SAME_NAME},
    {"ScreenFileThroughASymbolicLink", Output::SCREEN_FILE, Naming::SYMBOLIC_LINK},
    {"ScreenFileThroughAHardLink", Output::SCREEN_FILE, Naming::HARD_LINK},
    {"ScreenFileOverTheFileTheInputLinksTo", Output::SCREEN_FILE, Naming::INPUT_IS_LINK},
};

// The entries of a folder and what each is: a link and its target, or a
// file's bytes and its number of names.
std::vector<std::string> inventory(const TempDir& dir) {
  std::vector<std::string> entries;
  for (const std::string& name : directory_entries(dir.path())) {
    const std::filesystem::path path = dir.path() / name;
    if (std::filesystem::is_symlink(path))
      entries.push_back(name + " -> " + std::filesystem::read_symlink(path).string());
    else
      entries.push_back(name + " " + sha256_hex(read_file(path.string())) + " x" +
                        std::to_string(std::filesystem::hard_link_count(path)));
  }
  return entries;
}

class OutputIsTheInput : public ::testing::TestWithParam<InputCase> {};

// An output that is the input file, by whatever name, would replace the
// picture with a result of it: the run is refused before any work, with
// status 1 and no line, and writes nothing.
TEST_P(OutputIsTheInput, RefusedBeforeAnyWorkAndNothingWritten) {
  const InputCase& c = GetParam();
  TempDir dir;
  const std::string input = read_file(TESSERA_SAMPLE_PPM);
  std::string output_name = "other.ppm";  // the output's file name, ".ppm" included
  switch (c.naming) {
    case Naming::SAME_NAME:
      write_file(dir.file("pic.ppm"), input);
      output_name = "pic.ppm";
      break;
    case Naming::SYMBOLIC_LINK:
      write_file(dir.file("pic.ppm"), input);
      std::filesystem::create_symlink("pic.ppm", dir.path() / "other.ppm");
      break;
    case Naming::HARD_LINK:
      write_file(dir.file("pic.ppm"), input);
      std::filesystem::create_hard_link(dir.path() / "pic.ppm", dir.path() / "other.ppm");
      break;
    case Naming::INPUT_IS_LINK:
      write_file(dir.file("real.ppm"), input);
      std::filesystem::create_symlink("real.ppm", dir.path() / "pic.ppm");
      output_name = "real.ppm";
      break;
  }
  const std::vector<std::string> before = inventory(dir);
  const std::string output = dir.file(output_name);
  const std::vector<std::string> args =
      c.output == Output::PREVIEW
          ? std::vector<std::string>{dir.file("pic"), output.substr(0, output.size() - 4), dir.file("screen.bin")}
          : std::vector<std::string>{dir.file("pic"), dir.file("preview"), output};

  const ProcessResult r = run_process(TESSERA_BINARY, args);

  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error, "") << "no work may begin";
  EXPECT_EQ(inventory(dir), before);
  EXPECT_TRUE(read_file(dir.file("pic.ppm")) == input);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputIsTheInput, ::testing::ValuesIn(INPUT_CASES),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.id; });

// The file compared is the one read: a pic.pgm passed over for its first line
// is no input, and may be an output.
TEST(OutputPaths, FilePassedOverByTheLoaderMayBeAnOutput) {
  TempDir dir;
  write_file(dir.file("pic.ppm"), read_file(TESSERA_SAMPLE_PPM));
  write_file(dir.file("pic.pgm"), "not a picture\n");

  const ProcessResult r = run_process(TESSERA_BINARY, {dir.file("pic"), dir.file("preview"), dir.file("pic.pgm")});

  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(e2e::is_well_formed_screen_file(read_file(dir.file("pic.pgm"))));
  EXPECT_TRUE(read_file(dir.file("pic.ppm")) == read_file(TESSERA_SAMPLE_PPM));
}

// Two outputs that are one file: the screen file would bury the preview.
// Refused before any work, as an output onto the input is, with nothing
// written and whatever stood there before left as it was.
struct SharedCase {
  const char* id;
  const char* preview_base;  // the preview goes to PREVIEW_BASE.ppm
  const char* screen;
  // Prepares the folder: what stands at the names before the run.
  void (*prepare)(const TempDir& dir);
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.id; }

void nothing_before(const TempDir&) {}
void old_preview(const TempDir& dir) { write_file(dir.file("out.ppm"), "an older preview\n"); }
void link_to_preview_name(const TempDir& dir) {
  std::filesystem::create_symlink("out.ppm", dir.path() / "screen.bin");
}
void hard_link_of_old_preview(const TempDir& dir) {
  old_preview(dir);
  std::filesystem::create_hard_link(dir.path() / "out.ppm", dir.path() / "screen.bin");
}
void folder_link(const TempDir& dir) { std::filesystem::create_directory_symlink(".", dir.path() / "here"); }

const SharedCase SHARED_CASES[] = {
    {"SameNameNothingThere", "out", "out.ppm", nothing_before},
    {"SameNameOverAnOldFile", "out", "out.ppm", old_preview},
    {"SameEntryByAnotherPath", "out", "./out.ppm", nothing_before},
    {"ThroughAFolderLink", "out", "here/out.ppm", folder_link},
    {"DanglingLinkToThePreviewName", "out", "screen.bin", link_to_preview_name},
    {"HardLinkOfThePreview", "out", "screen.bin", hard_link_of_old_preview},
};

class TwoOutputsOneFile : public ::testing::TestWithParam<SharedCase> {};

TEST_P(TwoOutputsOneFile, AreRefusedBeforeAnyWork) {
  const SharedCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  c.prepare(dir);
  const std::vector<std::string> before = inventory(dir);
  // Relative names, as a user types them, from inside the folder.
  const ProcessResult r = run_process(TESSERA_BINARY, {"in", c.preview_base, c.screen}, dir.path().string());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, "") << "the run began";
  EXPECT_EQ(inventory(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoOutputsOneFile, ::testing::ValuesIn(SHARED_CASES),
                         [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.id; });

// Two names that only look alike are two files: both are written.
TEST(OutputPaths, OutputsInDifferentFoldersOrNamesAreBothWritten) {
  TempDir dir;
  write_file(dir.file("in.ppm"), read_file(TESSERA_SAMPLE_PPM));
  std::filesystem::create_directory(dir.path() / "sub");
  const ProcessResult r = run_process(TESSERA_BINARY, {"in", "sub/out", "out.ppm"}, dir.path().string());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir.file("sub/out.ppm")).size(), e2e::PREVIEW_FILE_SIZE);
  EXPECT_TRUE(e2e::is_well_formed_screen_file(read_file(dir.file("out.ppm"))));
}

}  // namespace
