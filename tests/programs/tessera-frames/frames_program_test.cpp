// tessera-frames run as a user runs it: its files are, frame by frame, the
// conversion with the chosen colours fixed (tools/fixed_colours); one frame
// gives tessera's own files; the thread count changes nothing; and what it
// refuses, it refuses before writing anything.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/frame_pictures.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The search lines of a run's standard error: "bck=..." lines.
std::vector<std::string> search_lines(const std::string& text) {
  // Cuts the text at newlines and keeps the lines that begin with "bck=", in their order. The text
  // after the last newline counts as a line too, and an empty text gives an empty list.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // rfind from position 0 can match at the start alone, so "bck=" further along a line, as in a
    // "; alone bck=" remark, does not make it a search line.
    if (line.rfind("bck=", 0) == 0) lines.push_back(line);
    // Must come before the step below: npos + 1 wraps to 0, and the loop would start over at the
    // first line for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The colours a screen file holds, from its two register bytes.
struct Registers {
  // As unpacked below, bck and aux lie in 0 to 15 and brd in 0 to 7, the same ranges the command
  // line's refusals name for --bck and --brd.
  int bck, brd, aux;
};
// Byte 0 holds aux in its high four bits; byte 1 holds bck in its high four and brd in its low
// three. Bytes 0xA0 0x6E give aux 10, bck 6 and brd 6 (0xE & 7); bit 3 of byte 1 is left out. A
// screen shorter than two bytes makes at() throw, which fails the test instead of reading past the
// end.
Registers registers_of(const std::string& screen) {
  // Through unsigned char, because a plain char may be signed: 0xF0 would then shift to -1, not
  // 15.
  const auto b0 = static_cast<unsigned char>(screen.at(0));
  const auto b1 = static_cast<unsigned char>(screen.at(1));
  return {b1 >> 4, b1 & 7, b0 >> 4};
}

// Each test gets a folder of its own and runs the program inside it, so the arguments can be bare
// names such as "a.ppm" while the test reads the same files through dir_.file().
class FramesProgram : public ::testing::Test {
 protected:
  // The variable is set in the test process itself, so it is taken away here, even after a failed
  // ASSERT, lest later tests in the process inherit it.
  void TearDown() override { unsetenv("TESSERA_THREADS"); }
  // The child inherits the environment, so the thread count has to be set before it starts. Each
  // call sets it afresh, with 2 when the test does not say.
  ProcessResult frames(const std::vector<std::string>& args, const char* threads = "2") {
    setenv("TESSERA_THREADS", threads, 1);
    return run_process(TESSERA_FRAMES_BINARY, args, dir_.path().string());
  }
  TempDir dir_;
};

// Runs the same three frames with one thread and with four, takes the shared colours from the
// first screen file, and then has the fixed-colour tool convert each frame with just those
// colours. The files of all three ways must agree byte for byte.
TEST_F(FramesProgram, EachFrameIsItsConversionWithTheSharedColoursFixed) {
  const std::vector<std::string> pictures = three_different_frames();
  const std::vector<std::string> names{"a.ppm", "b.ppm", "c.ppm"};
  for (std::size_t k = 0; k < names.size(); ++k) write_file(dir_.file(names[k]), pictures[k]);
  // The two runs write to folders of their own, so that both sets of files are there to compare
  // afterwards.
  const ProcessResult one = frames({"--previews", "one", "a.ppm", "b.ppm", "c.ppm"}, "1");
  ASSERT_EQ(one.exit_status, 0) << one.standard_error;
  const ProcessResult four = frames({"--previews", "four", "a.ppm", "b.ppm", "c.ppm"}, "4");
  ASSERT_EQ(four.exit_status, 0) << four.standard_error;
  // Equal to the last byte, though the output folders and thread counts differ: a folder's name, a
  // thread count or a timing in these messages would break this.
  EXPECT_EQ(one.standard_error, four.standard_error);
  // Any frame would do as the source, since the loop below requires the same three numbers of each
  // one.
  const Registers shared = registers_of(read_file(dir_.file("one/a.bin")));
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const std::string screen = read_file(dir_.file(std::string("one/") + name + ".bin"));
    const Registers got = registers_of(screen);
    EXPECT_EQ(got.bck, shared.bck);
    EXPECT_EQ(got.brd, shared.brd);
    EXPECT_EQ(got.aux, shared.aux);
    // The tool takes the colours in the order bck, brd, aux, then the names for its picture and
    // its screen file. Those two files are written over on each turn, so they are compared before
    // the next frame.
    const ProcessResult fixed =
        run_process(TESSERA_FIXED_COLOURS,
                    {dir_.file(std::string(name) + ".ppm"), std::to_string(shared.bck), std::to_string(shared.brd),
                     std::to_string(shared.aux), dir_.file("fixed.ppm"), dir_.file("fixed.bin")});
    ASSERT_EQ(fixed.exit_status, 0) << fixed.standard_error;
    EXPECT_TRUE(screen == read_file(dir_.file("fixed.bin"))) << "not the fixed-colour conversion";
    EXPECT_TRUE(read_file(dir_.file(std::string("one/") + name + ".preview.ppm")) == read_file(dir_.file("fixed.ppm")));
    EXPECT_TRUE(screen == read_file(dir_.file(std::string("four/") + name + ".bin"))) << "the threads changed it";
  }
  // The last search line names the colours used; then one line per frame.
  const std::vector<std::string> lines = search_lines(one.standard_error);
  // Has to stop the test here: back() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  // The closing semicolon is part of the match, so that aux=1 is not taken for the start of
  // aux=10.
  EXPECT_EQ(lines.back().rfind("bck=" + std::to_string(shared.bck) + ", brd=" + std::to_string(shared.brd) +
                                   ", aux=" + std::to_string(shared.aux) + ";",
                               0),
            0u);
  // The newline in front ties the name to the start of a line. It also means that a frame's line
  // cannot be the very first, as the search lines come before it.
  for (const std::string& name : names)
    EXPECT_NE(one.standard_error.find("\n" + name + ": error="), std::string::npos) << name;
}

TEST_F(FramesProgram, OneFrameGivesTesserasOwnFilesAndLines) {
  write_file(dir_.file("sample.ppm"), read_file(TESSERA_SAMPLE_PPM));
  const ProcessResult r = frames({"--previews", "out", "sample.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  // tessera is given its picture and its preview without the ending: "sample" reads sample.ppm and
  // "preview" writes preview.ppm. It gets full paths because no working folder is passed for it.
  const ProcessResult t = run_process(TESSERA_BINARY, {dir_.file("sample"), dir_.file("preview"), dir_.file("t.bin")});
  ASSERT_EQ(t.exit_status, 0);
  EXPECT_TRUE(read_file(dir_.file("out/sample.bin")) == read_file(dir_.file("t.bin")));
  EXPECT_TRUE(read_file(dir_.file("out/sample.preview.ppm")) == read_file(dir_.file("preview.ppm")));
  // Only the search lines are compared; the rest of standard error, such as the frame's own line,
  // may differ between the two programs.
  EXPECT_EQ(search_lines(r.standard_error), search_lines(t.standard_error));
}

// Fixed colours are kept, and the rest are the best for the sum.
TEST_F(FramesProgram, FixedColoursAreKept) {
  const std::vector<std::string> pictures = three_different_frames();
  write_file(dir_.file("a.ppm"), pictures[0]);
  write_file(dir_.file("b.ppm"), pictures[1]);
  // Gives one value after an equals sign and one as the next argument, so both spellings are
  // tried. brd is left for the program to choose.
  const ProcessResult r = frames({"--bck=6", "--aux", "10", "out", "a.ppm", "b.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  for (const char* name : {"out/a.bin", "out/b.bin"}) {
    const Registers got = registers_of(read_file(dir_.file(name)));
    EXPECT_EQ(got.bck, 6);
    EXPECT_EQ(got.aux, 10);
  }
}

// --compare tells each frame's own best and the price of sharing.
TEST_F(FramesProgram, CompareTellsThePriceOfSharing) {
  const std::vector<std::string> pictures = three_different_frames();
  write_file(dir_.file("a.ppm"), pictures[0]);
  write_file(dir_.file("c.ppm"), pictures[2]);
  const ProcessResult r = frames({"--compare", "out", "a.ppm", "c.ppm"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_NE(r.standard_error.find("a.ppm: error="), std::string::npos);
  EXPECT_NE(r.standard_error.find("; alone bck="), std::string::npos);
  EXPECT_NE(r.standard_error.find("% above the frames' own best"), std::string::npos) << r.standard_error;
  // Searching each frame alone changes nothing in its files.
  const ProcessResult plain = frames({"plain", "a.ppm", "c.ppm"});
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  EXPECT_TRUE(read_file(dir_.file("out/a.bin")) == read_file(dir_.file("plain/a.bin")));
  EXPECT_TRUE(read_file(dir_.file("out/c.bin")) == read_file(dir_.file("plain/c.bin")));
}

// What is refused before anything is written: the status, the message, and
// the folder as it was.
struct Refusal {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits, as GoogleTest requires.
  const char* id;
  // Fills the empty folder before its contents are recorded, so what it makes counts as the state
  // that must remain.
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> args;
  // In the table, 2 goes with a wrong command line, such as an option out of range or an empty
  // output folder name; 1 goes with frames, files or folders that cannot be used, an empty frame
  // name included.
  int status;
  std::string message;  // a part of standard error
};

// GoogleTest finds this by its argument's type and prints the id for a failed case; without it the
// parameter would be shown as raw bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.id; }

// Has the signature of Refusal::prepare, so a row can name it directly, and the rows that need
// more call it first.
void one_frame(const TempDir& dir) { write_file(dir.file("f.ppm"), read_file(TESSERA_SAMPLE_PPM)); }

// Names in args are relative to the test's folder, and messages repeat them as given.
// NameTooLongForThePreview rests on the usual limit of 255 bytes for a name: 250 letters and
// ".ppm" make 254, which can be created, but with ".preview.ppm" they make 262.
const Refusal REFUSALS[] = {
    {"NoFrame", one_frame, {"out"}, 2, "tessera-frames: no frame given\nUsage: "},
    {"NothingAtAll", one_frame, {}, 2, "an output folder and at least one frame are needed"},
    {"BackgroundOutOfRange", one_frame, {"--bck", "16", "out", "f.ppm"}, 2, "--bck takes a colour number from 0 to 15"},
    {"BorderOutOfRange", one_frame, {"--brd=8", "out", "f.ppm"}, 2, "--brd takes a colour number from 0 to 7"},
    {"AuxiliaryNotANumber", one_frame, {"--aux", "x", "out", "f.ppm"}, 2, "--aux takes a colour number"},
    {"UnknownOption", one_frame, {"--fast", "out", "f.ppm"}, 2, "unknown option '--fast'"},
    {"MissingFrame", one_frame, {"out", "f.ppm", "gone.ppm"}, 1, "tessera-frames: gone.ppm: cannot open: "},
    {"FrameOfTheWrongSize",
     [](const TempDir& dir) {
       // The good frame is named before the bad one, here and in the rows like it, so a program
       // that checked and wrote frame by frame would already have left files behind.
       one_frame(dir);
       write_file(dir.file("small.ppm"), e2e::p6_header(100, 50) + e2e::pattern_samples(100, 50, 3));
     },
     {"out", "f.ppm", "small.ppm"}, 1, "small.ppm: a 100 x 50 picture, a frame must be a 224 x 283 P6 picture"},
    {"FrameThatIsNoPicture",
     [](const TempDir& dir) {
       one_frame(dir);
       write_file(dir.file("text.ppm"), "hello\n");
     },
     {"out", "f.ppm", "text.ppm"}, 1, "text.ppm: not a P6 picture that can be read"},
    {"TwoFramesOfOneName",
     [](const TempDir& dir) {
       fs::create_directory(dir.path() / "x");
       fs::create_directory(dir.path() / "y");
       write_file(dir.file("x/f.ppm"), read_file(TESSERA_SAMPLE_PPM));
       // A P6 picture in spite of its ending, so the shared base name is what is wrong: both
       // frames would be written to out/f.bin.
       write_file(dir.file("y/f.pgm"), read_file(TESSERA_SAMPLE_PPM));
     },
     {"out", "x/f.ppm", "y/f.pgm"}, 1, "y/f.pgm: has the name 'f' of x/f.ppm"},
    {"OutputIsAFrame",
     [](const TempDir& dir) {
       fs::create_directory(dir.path() / "out");
       // The frame's base name is f and it lies in the output folder, so its own screen file would
       // replace it.
       write_file(dir.file("out/f.bin"), read_file(TESSERA_SAMPLE_PPM));
     },
     {"out", "out/f.bin"}, 1, "out/f.bin: is one of the frames"},
    {"OutputLinksToAFrame",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directory(dir.path() / "out");
       // The target is relative to the link's folder, so "../f.ppm" is the frame itself. Comparing
       // the names as text would not show it.
       fs::create_symlink("../f.ppm", dir.path() / "out/f.bin");
     },
     {"out", "f.ppm"}, 1, "out/f.bin: is one of the frames"},
    {"PreviewIsAHardLinkOfAFrame",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directory(dir.path() / "out");
       // A hard link has no target to follow; that the two names are one file shows only in what
       // the file system says of them, such as the inode number.
       fs::create_hard_link(dir.path() / "f.ppm", dir.path() / "out/f.preview.ppm");
     },
     {"--previews", "out", "f.ppm"}, 1, "out/f.preview.ppm: is one of the frames"},
    {"TwoOutputsOneFile",
     [](const TempDir& dir) {
       one_frame(dir);
       write_file(dir.file("g.ppm"), read_file(TESSERA_SAMPLE_PPM));
       fs::create_directory(dir.path() / "out");
       // out/f.bin does not exist yet, so this link dangles. The clash shows only when the link's
       // target is worked out for a file still to be made.
       fs::create_symlink("f.bin", dir.path() / "out/g.bin");
     },
     {"out", "f.ppm", "g.ppm"}, 1, "out/g.bin: is the same file as out/f.bin, the screen file of f.ppm"},
    {"SteadyNotANumber", one_frame, {"--steady", "-1", "out", "f.ppm"}, 2, "--steady takes a whole number"},
    {"SteadyWithoutAValue", one_frame, {"out", "f.ppm", "--steady"}, 2, "--steady needs a whole number"},
    {"DeltaOntoAFrame", one_frame, {"--delta", "f.ppm", "out", "f.ppm"}, 1, "f.ppm: is one of the frames"},
    {"DeltaOntoAScreenFile",
     [](const TempDir& dir) {
       one_frame(dir);
       // The folder is there but f.bin is not, so the delta file and the screen file must be
       // matched before either exists. Later rows do the same with the folder missing too.
       std::filesystem::create_directory(dir.path() / "out");
     },
     {"--delta", "out/f.bin", "out", "f.ppm"}, 1,
     "out/f.bin: the delta file is the same file as out/f.bin, the screen file of f.ppm"},
    {"OutputFolderInAMissingFolder", one_frame, {"missing/out", "f.ppm"}, 1,
     "tessera-frames: missing/out: cannot create the folder: No such file or directory"},
    {"OutputFolderNameEmpty", one_frame, {"", "f.ppm"}, 2, "the output folder's name is empty"},
    {"DeltaInAMissingFolder", one_frame, {"--delta", "missing/d.delta", "out", "f.ppm"}, 1,
     "missing/d.delta: cannot be written: No such file or directory"},
    {"DeltaIsTheOutputFolder",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directory(dir.path() / "out");
     },
     {"--delta", "out", "out", "f.ppm"}, 1, "out: is the output folder"},
    {"DeltaIsTheOutputFolderToBeMade", one_frame, {"--delta", "d2/", "d2", "f.ppm"}, 1, "d2/: is the output folder"},
    {"DeltaOntoAScreenFileInAFolderToBeMade", one_frame, {"--delta", "d2/f.bin", "d2", "f.ppm"}, 1,
     "d2/f.bin: the delta file is the same file as d2/f.bin, the screen file of f.ppm"},
    {"DeltaOntoAPreviewInAFolderToBeMade", one_frame, {"--previews", "--delta", "d3/f.preview.ppm", "d3", "f.ppm"}, 1,
     "d3/f.preview.ppm: the delta file is the same file as d3/f.preview.ppm, the preview of f.ppm"},
    {"DeltaOntoAScreenFileByAnotherPath", one_frame, {"--delta", "./d5/../d5/f.bin", "d5", "f.ppm"}, 1,
     "./d5/../d5/f.bin: the delta file is the same file as d5/f.bin, the screen file of f.ppm"},
    {"ScreenFileIsAFolder",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directories(dir.path() / "out/f.bin");
     },
     {"out", "f.ppm"}, 1, "out/f.bin: is a folder"},
    {"NameTooLongForThePreview",
     [](const TempDir& dir) { write_file(dir.file(std::string(250, 'n') + ".ppm"), read_file(TESSERA_SAMPLE_PPM)); },
     {"--previews", "out", std::string(250, 'n') + ".ppm"}, 1, ".preview.ppm: File name too long"},
    {"OutputFolderIsADanglingLink",
     [](const TempDir& dir) {
       one_frame(dir);
       // The name is taken, yet no folder is behind it.
       fs::create_symlink("nowhere", dir.path() / "out");
     },
     {"out", "f.ppm"}, 1, "out: is a symbolic link to nothing"},
    {"FrameIsAFolder",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directory(dir.path() / "g.ppm");
     },
     {"out", "f.ppm", "g.ppm"}, 1, "tessera-frames: g.ppm: is a folder, not a picture"},
    {"EmptyFrameName", one_frame, {"out", "f.ppm", ""}, 1, "tessera-frames: $'': an empty name names no frame"},
    {"NewlineInAFrameName", one_frame, {"out", "f.ppm", "a\nb.ppm"}, 1, "tessera-frames: $'a\\nb.ppm': cannot open: "},
    {"TheSameFileTwice", one_frame, {"out", "f.ppm", "f.ppm"}, 1, "f.ppm: is named twice"},
    {"MaxValueZero",
     [](const TempDir& dir) {
       one_frame(dir);
       // 224 x 283 x 3 = 190176 samples of one byte: the length is right, which leaves the max
       // value as the one thing wrong.
       write_file(dir.file("z.ppm"), "P6\n224 283\n0\n" + std::string(190176, '\0'));
     },
     {"out", "f.ppm", "z.ppm"}, 1, "z.ppm: its max value '0' is not a number from 1 to 65535"},
    {"MaxValueTooLarge",
     [](const TempDir& dir) {
       one_frame(dir);
       // A max value above 255 means two bytes a sample in this format, hence twice the length.
       // 65536 is one past the largest allowed.
       write_file(dir.file("z.ppm"), "P6\n224 283\n65536\n" + std::string(2 * 190176, '\0'));
     },
     {"out", "f.ppm", "z.ppm"}, 1, "z.ppm: its max value '65536' is not a number from 1 to 65535"},
    {"SampleAboveTheMaxValue",
     [](const TempDir& dir) {
       one_frame(dir);
       // 'e' is 101 in ASCII, one more than the max value of 100.
       write_file(dir.file("z.ppm"), "P6\n224 283\n100\n" + std::string(190176, 'e'));
     },
     {"out", "f.ppm", "z.ppm"}, 1, "z.ppm: has a sample of 101, above its max value 100"},
    {"FrameCutShort",
     [](const TempDir& dir) {
       one_frame(dir);
       // 1000 of the 190176 bytes needed. Here 'e' is well below the max value 255, so the length
       // alone is wrong.
       write_file(dir.file("z.ppm"), "P6\n224 283\n255\n" + std::string(1000, 'e'));
     },
     {"out", "f.ppm", "z.ppm"}, 1, "z.ppm: ends before its last sample"},
    {"FramesFromAMissingFile", one_frame, {"--frames-from", "gone", "out", "f.ppm"}, 1, "gone: cannot open: "},
    {"FramesFromAnEmptyFile",
     [](const TempDir& dir) { write_file(dir.file("list"), ""); },
     {"--frames-from", "list", "out"}, 1, "list: names no frame"},
    {"FramesFromIsAnOutput",
     [](const TempDir& dir) {
       one_frame(dir);
       fs::create_directory(dir.path() / "out");
       // The list names f.ppm, whose screen file is out/f.bin, the list itself. Writing the output
       // would destroy the list it was read from.
       write_file(dir.file("out/f.bin"), "f.ppm\n");
     },
     {"--frames-from", "out/f.bin", "out"}, 1, "out/f.bin: is one of the frames"},
    {"NulWithoutAList", one_frame, {"-0", "out", "f.ppm"}, 2, "-0 needs --frames-from"},
    {"ChangesNotANumber", one_frame, {"--changes", "x", "out", "f.ppm"}, 2, "--changes takes a whole number"},
    {"WithinNotANumber", one_frame, {"--within", "1.", "out", "f.ppm"}, 2, "--within takes a number of per cent"},
    {"DeltaFormatOneWithChanges", one_frame, {"--delta", "d", "--delta-format", "1", "--changes", "2", "out", "f.ppm"},
     2, "--delta-format 1 cannot hold colours that change"},
    {"DeltaFormatWithoutDelta", one_frame, {"--delta-format", "1", "out", "f.ppm"}, 2, "--delta-format needs --delta"},
    {"ExpandWithFrames", one_frame, {"--expand", "d", "out", "f.ppm"}, 2, "--expand takes the delta file and one output folder"},
    {"ExpandAMissingFile", one_frame, {"--expand", "gone.delta", "out"}, 1, "gone.delta: cannot open: No such file"},
    {"DeltaValueThatIsAnOption", one_frame, {"out", "f.ppm", "--delta", "--"}, 2, "--delta needs the name"},
    {"OutputFolderIsAFile",
     [](const TempDir& dir) {
       one_frame(dir);
       write_file(dir.file("out"), "a file");
     },
     {"out", "f.ppm"}, 1, "tessera-frames: out: not a folder"},
};

// Lists a folder's whole tree as sorted text, to compare before and after a run. A file shows as
// its path and size ("text.ppm 6"), a link as its path and target ("out/f.bin -> ../f.ppm"), and a
// folder as its path alone.
std::vector<std::string> everything_in(const fs::path& root) {
  std::vector<std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string line = fs::relative(entry.path(), root).string();
    // Asked first because is_regular_file() follows links: a link to a frame would otherwise be
    // listed as a plain file, and its replacement by a real one could go unseen.
    if (entry.is_symlink()) {
      line.append(" -> ");
      line.append(fs::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      line.push_back(' ');
      line.append(std::to_string(entry.file_size()));
    }
    all.push_back(line);
  }
  // The iterator gives entries in no set order, so two lists of the same tree could differ without
  // this.
  std::sort(all.begin(), all.end());
  return all;
}

class FramesRefusal : public ::testing::TestWithParam<Refusal> {};

// Prepares a fresh folder, records it, runs the program there, and expects the row's status and
// message with the record unchanged. Even an empty output folder made too early shows up as one
// more line.
TEST_P(FramesRefusal, ComesBeforeAnythingIsWritten) {
  const Refusal& r = GetParam();
  TempDir dir;
  r.prepare(dir);
  const std::vector<std::string> before = everything_in(dir.path());
  const ProcessResult result = run_process(TESSERA_FRAMES_BINARY, r.args, dir.path().string());
  EXPECT_EQ(result.exit_status, r.status);
  EXPECT_NE(result.standard_error.find(r.message), std::string::npos) << result.standard_error;
  // The search lines begin with "bck=", so their absence shows that the refusal came before the
  // search. No message expected in the table may contain that text.
  EXPECT_EQ(result.standard_error.find("bck="), std::string::npos) << "the search ran";
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(everything_in(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FramesRefusal, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.id; });

// Needs no folder and no frames. Each text is matched by its beginning alone, so the version's
// number may change without touching this test.
TEST(FramesCommandLine, HelpAndVersionGoToStandardOutput) {
  const ProcessResult help = run_process(TESSERA_FRAMES_BINARY, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.standard_output.rfind("Usage: tessera-frames ", 0), 0u);
  EXPECT_EQ(help.standard_error, "");
  const ProcessResult version = run_process(TESSERA_FRAMES_BINARY, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_output.rfind("tessera-frames ", 0), 0u);
}

}  // namespace
