// tessera-frames with colours that change at scene cuts, and its frames read
// once, run as a user runs it: each frame's files are the conversion with its
// run's colours fixed (tools/fixed_colours); no change is today's run; the
// delta, read back, gives every screen; a frame from a pipe or a FIFO is
// read once; a frame's max value is read as netpbm defines it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/frame_pictures.h"
#include "sequence/delta_file.h"
#include "support/e2e_helpers.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Registers {
  int bck, brd, aux;
  bool operator==(const Registers& o) const { return bck == o.bck && brd == o.brd && aux == o.aux; }
};
Registers registers_of(const std::string& screen) {
  const auto b0 = static_cast<unsigned char>(screen.at(0));
  const auto b1 = static_cast<unsigned char>(screen.at(1));
  return {b1 >> 4, b1 & 7, b0 >> 4};
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string pattern(int seed) {
  return e2e::p6_header(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT) +
         e2e::pattern_samples(e2e::PICTURE_WIDTH, e2e::PICTURE_HEIGHT, seed);
}

class SceneCuts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two scenes: the sample, a little darker the second time, then a
    // pattern held for two frames.
    const std::string files[] = {read_file(TESSERA_SAMPLE_PPM), shifted_sample(0, 90), pattern(3), pattern(3)};
    for (std::size_t k = 0; k < names_.size(); ++k) write_file(dir_.file(names_[k]), files[k]);
  }
  void TearDown() override { unsetenv("TESSERA_THREADS"); }
  ProcessResult frames(std::vector<std::string> args, const char* threads = "2") {
    setenv("TESSERA_THREADS", threads, 1);
    args.insert(args.end(), names_.begin(), names_.end());
    return run_process(TESSERA_FRAMES_BINARY, args, dir_.path().string());
  }
  std::string screen(const std::string& folder, const std::string& name) {
    return read_file(dir_.file(folder + "/" + name + ".bin"));
  }
  TempDir dir_;
  const std::vector<std::string> names_{"a.ppm", "b.ppm", "c.ppm", "d.ppm"};
};

TEST_F(SceneCuts, EachRunHasItsOwnColoursAndEachFrameIsItsConversionWithThem) {
  const ProcessResult one = frames({"--changes", "1", "--previews", "one"}, "1");
  ASSERT_EQ(one.exit_status, 0) << one.standard_error;
  const ProcessResult four = frames({"--changes", "1", "--previews", "four"}, "4");
  ASSERT_EQ(four.exit_status, 0) << four.standard_error;
  EXPECT_EQ(one.standard_error, four.standard_error) << "the threads changed the lines";
  // The cut lies between the two scenes, and each run's line names its frames.
  const std::vector<std::string> runs = lines_starting(one.standard_error, "frames ");
  ASSERT_EQ(runs.size(), 2u) << one.standard_error;
  EXPECT_EQ(runs[0].rfind("frames 1 to 2 (a.ppm to b.ppm): bck=", 0), 0u) << runs[0];
  EXPECT_EQ(runs[1].rfind("frames 3 to 4 (c.ppm to d.ppm): bck=", 0), 0u) << runs[1];
  EXPECT_NE(one.standard_error.find("scene cuts: 1 change, found in"), std::string::npos);
  const Registers first = registers_of(screen("one", "a"));
  const Registers second = registers_of(screen("one", "c"));
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(registers_of(screen("one", "b")) == first);
  EXPECT_TRUE(registers_of(screen("one", "d")) == second);
  for (const char* name : {"a", "b", "c", "d"}) {
    SCOPED_TRACE(name);
    const std::string got = screen("one", name);
    const Registers c = registers_of(got);
    const ProcessResult fixed =
        run_process(TESSERA_FIXED_COLOURS, {dir_.file(std::string(name) + ".ppm"), std::to_string(c.bck),
                                            std::to_string(c.brd), std::to_string(c.aux), dir_.file("fixed.ppm"),
                                            dir_.file("fixed.bin")});
    ASSERT_EQ(fixed.exit_status, 0) << fixed.standard_error;
    EXPECT_TRUE(got == read_file(dir_.file("fixed.bin"))) << "not the fixed-colour conversion";
    EXPECT_TRUE(read_file(dir_.file(std::string("one/") + name + ".preview.ppm")) == read_file(dir_.file("fixed.ppm")));
    EXPECT_TRUE(got == screen("four", name)) << "the threads changed it";
  }
}

TEST_F(SceneCuts, NoChangeIsTheRunWithoutTheOption) {
  const ProcessResult plain = frames({"plain"});
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
  const ProcessResult zero = frames({"--changes=0", "zero"});
  ASSERT_EQ(zero.exit_status, 0) << zero.standard_error;
  EXPECT_EQ(zero.standard_error, plain.standard_error);
  // A price no split needs to pay: the shared colours, by the split's way.
  const ProcessResult loose = frames({"--within", "1000", "loose"});
  ASSERT_EQ(loose.exit_status, 0) << loose.standard_error;
  EXPECT_NE(loose.standard_error.find("scene cuts: 0 changes"), std::string::npos) << loose.standard_error;
  for (const char* name : {"a", "b", "c", "d"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(screen("zero", name) == screen("plain", name));
    EXPECT_TRUE(screen("loose", name) == screen("plain", name));
  }
}

// The price of each row, from the --compare table's line.
double price_of(const std::string& line) {
  const std::size_t end = line.find("% above");
  const std::size_t start = line.rfind(' ', end);
  return std::stod(line.substr(start + 1, end - start - 1));
}

TEST_F(SceneCuts, WithinTakesTheFewestChangesThatReachThePrice) {
  // The frames' own bests, by their "alone" lines, are three: a, b and the
  // held pattern. No cut costs some per cent; one cut (between the scenes)
  // a little; two cuts nothing.
  for (const auto& [per_cent, changes] : {std::pair<const char*, int>{"0", 2}, {"0.5", 1}, {"1000", 0}}) {
    SCOPED_TRACE(testing::Message() << "--within " << per_cent);
    const ProcessResult r = frames({"--within", per_cent, "--compare", std::string("w") + per_cent});
    ASSERT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_NE(r.standard_error.find("scene cuts: " + std::to_string(changes) + (changes == 1 ? " change," : " changes,")),
              std::string::npos)
        << r.standard_error;
    const std::vector<std::string> table = lines_starting(r.standard_error, "at most ");
    ASSERT_EQ(table.size(), static_cast<std::size_t>(changes + 1)) << r.standard_error;
    const double limit = std::stod(per_cent);
    for (int m = 0; m < changes; ++m) EXPECT_GT(price_of(table[static_cast<std::size_t>(m)]), limit) << table[static_cast<std::size_t>(m)];
    EXPECT_LE(price_of(table.back()), limit) << table.back();
  }
  // --changes bounds it: with none allowed, none is made.
  const ProcessResult bounded = frames({"--within", "0", "--changes", "0", "bounded"});
  ASSERT_EQ(bounded.exit_status, 0) << bounded.standard_error;
  EXPECT_TRUE(registers_of(screen("bounded", "a")) == registers_of(screen("bounded", "d")));
  // With one allowed and 0 % out of its reach: one.
  const ProcessResult most = frames({"--within", "0", "--changes", "1", "most"});
  ASSERT_EQ(most.exit_status, 0) << most.standard_error;
  EXPECT_NE(most.standard_error.find("scene cuts: 1 change,"), std::string::npos) << most.standard_error;
}

TEST_F(SceneCuts, TheDeltaSetsTheRegistersAtTheCutAndReadsBackEveryScreen) {
  const ProcessResult r = frames({"--changes", "1", "--delta", "seq.delta", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  const std::string delta = read_file(dir_.file("seq.delta"));
  EXPECT_EQ(delta.substr(0, 16), "TESSERA-DELTA 2\n");
  std::vector<ScreenFileBytes> screens;
  std::string fault;
  ASSERT_TRUE(delta_read(delta, screens, fault)) << fault;
  ASSERT_EQ(screens.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(names_[k]);
    EXPECT_TRUE(std::string(screens[k].begin(), screens[k].end()) == screen("out", names_[k].substr(0, 1)));
  }
  // Expanded by the program itself, into numbered screen files.
  const ProcessResult expanded = run_process(TESSERA_FRAMES_BINARY, {"--expand", "seq.delta", "screens"}, dir_.path().string());
  ASSERT_EQ(expanded.exit_status, 0) << expanded.standard_error;
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_TRUE(read_file(dir_.file("screens/000" + std::to_string(k + 1) + ".bin")) == screen("out", names_[k].substr(0, 1)))
        << names_[k];
  const ProcessResult not_delta = run_process(TESSERA_FRAMES_BINARY, {"--expand", "a.ppm", "x"}, dir_.path().string());
  EXPECT_EQ(not_delta.exit_status, 1);
  EXPECT_NE(not_delta.standard_error.find("tessera-frames: a.ppm: not a delta file: no \"TESSERA-DELTA 1\""),
            std::string::npos)
      << not_delta.standard_error;
  EXPECT_FALSE(fs::exists(dir_.path() / "x"));
  // The header holds the first run's registers; the first frame is whole.
  const std::string a = screen("out", "a");
  EXPECT_EQ(delta.substr(20, 2), a.substr(0, 2));
  EXPECT_EQ(delta[22], '\x02');
}

// Every output is written whole beside its name before any is put in
// place: a run that cannot write its last output (the delta, past a limit on
// the size of a file) leaves every old file and no temporary one.
TEST_F(SceneCuts, ARunThatCannotWriteItsLastOutputChangesNoFile) {
  const ProcessResult first = frames({"--delta", "out/seq.delta", "--delta-format", "1", "out"});
  ASSERT_EQ(first.exit_status, 0) << first.standard_error;
  std::vector<std::string> before;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "out"))
    before.push_back(entry.path().filename().string() + " " + read_file(entry.path().string()));
  std::sort(before.begin(), before.end());
  // Other pictures under the same names, so that every output would change.
  write_file(dir_.file("a.ppm"), pattern(8));
  write_file(dir_.file("b.ppm"), pattern(9));
  write_file(dir_.file("c.ppm"), read_file(TESSERA_SAMPLE_PPM));
  setenv("TESSERA_THREADS", "2", 1);
  std::vector<std::string> args{"--delta", "out/seq.delta", "--delta-format", "1", "out"};
  args.insert(args.end(), names_.begin(), names_.end());
  // A screen file (9,074 bytes) fits; the delta (over 11,000 a frame) does not.
  const ProcessResult second = run_process(TESSERA_FRAMES_BINARY, args, dir_.path().string(), 20000);
  EXPECT_NE(second.exit_status, 0);
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "out"))
    after.push_back(entry.path().filename().string() + " " + read_file(entry.path().string()));
  std::sort(after.begin(), after.end());
  EXPECT_TRUE(after == before) << "an old file changed, or a temporary one was left";
}

// Frames that can be read only once: a pipe and a FIFO.
TEST(FramesReadOnce, APipeAndAFifoAreFramesAsFilesAre) {
  TempDir dir;
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  write_file(dir.file("still.ppm"), sample);
  write_file(dir.file("moved.ppm"), shifted_sample(3, 100));
  ASSERT_EQ(mkfifo(dir.file("fifo.ppm").c_str(), 0600), 0);
  std::thread writer([&] { write_file(dir.file("fifo.ppm"), shifted_sample(3, 100)); });
  std::string command = "cat still.ppm | '";
  command += TESSERA_FRAMES_BINARY;
  command += "' piped /dev/stdin fifo.ppm";
  const ProcessResult piped = run_process("/bin/sh", {"-c", command}, dir.path().string());
  writer.join();
  ASSERT_EQ(piped.exit_status, 0) << piped.standard_error;
  const ProcessResult files = run_process(TESSERA_FRAMES_BINARY, {"files", "still.ppm", "moved.ppm"}, dir.path().string());
  ASSERT_EQ(files.exit_status, 0) << files.standard_error;
  EXPECT_TRUE(read_file(dir.file("piped/stdin.bin")) == read_file(dir.file("files/still.bin")));
  EXPECT_TRUE(read_file(dir.file("piped/fifo.bin")) == read_file(dir.file("files/moved.bin")));
}

// The same picture with other max values: 16 bits a sample (each 8-bit value
// v as 257 v, which scales back to v exactly) gives the 8-bit picture's files;
// max value 100 gives the files of the picture scaled to 255 with rounding.
TEST(FramesMaxValue, IsReadAsNetpbmDefinesIt) {
  TempDir dir;
  const std::string sample = read_file(TESSERA_SAMPLE_PPM);
  const std::size_t count = std::size_t{224} * 283 * 3;
  const std::string pixels = sample.substr(sample.size() - count);
  std::string wide = "P6\n224 283\n65535\n";
  std::string low = "P6\n224 283\n100\n";
  std::string low_as_8 = e2e::p6_header(224, 283);
  for (const char c : pixels) {
    const unsigned v = static_cast<unsigned char>(c);
    wide.push_back(static_cast<char>((v * 257) >> 8));
    wide.push_back(static_cast<char>((v * 257) & 0xff));
    const long s = std::lround(v * 100.0 / 255.0);
    low.push_back(static_cast<char>(s));
    low_as_8.push_back(static_cast<char>(std::lround(static_cast<double>(s) * 255.0 / 100.0)));
  }
  write_file(dir.file("sample.ppm"), sample);
  write_file(dir.file("wide.ppm"), wide);
  write_file(dir.file("low.ppm"), low);
  write_file(dir.file("low8.ppm"), low_as_8);
  for (const auto& [frame, eight] : {std::pair<const char*, const char*>{"wide.ppm", "sample.ppm"}, {"low.ppm", "low8.ppm"}}) {
    SCOPED_TRACE(frame);
    const ProcessResult a = run_process(TESSERA_FRAMES_BINARY, {"a", frame}, dir.path().string());
    ASSERT_EQ(a.exit_status, 0) << a.standard_error;
    const ProcessResult b = run_process(TESSERA_FRAMES_BINARY, {"b", eight}, dir.path().string());
    ASSERT_EQ(b.exit_status, 0) << b.standard_error;
    const std::string name = std::string(frame).substr(0, std::string(frame).size() - 4);
    const std::string eight_name = std::string(eight).substr(0, std::string(eight).size() - 4);
    EXPECT_TRUE(read_file(dir.file("a/" + name + ".bin")) == read_file(dir.file("b/" + eight_name + ".bin")));
  }
}

TEST(FramesFromAFile, TakesNamesOneALineOrEndedByNul) {
  TempDir dir;
  const std::vector<std::string> pictures = three_different_frames();
  write_file(dir.file("a.ppm"), pictures[0]);
  write_file(dir.file("b c.ppm"), pictures[1]);
  write_file(dir.file("list"), "a.ppm\nb c.ppm\n");
  write_file(dir.file("list0"), std::string("a.ppm\0b c.ppm\0", 14));
  const ProcessResult lines = run_process(TESSERA_FRAMES_BINARY, {"--frames-from", "list", "lines"}, dir.path().string());
  ASSERT_EQ(lines.exit_status, 0) << lines.standard_error;
  std::string command = "'";
  command += TESSERA_FRAMES_BINARY;
  command += "' -0 --frames-from - nul < list0";
  const ProcessResult nul = run_process("/bin/sh", {"-c", command}, dir.path().string());
  ASSERT_EQ(nul.exit_status, 0) << nul.standard_error;
  const ProcessResult args = run_process(TESSERA_FRAMES_BINARY, {"args", "a.ppm", "b c.ppm"}, dir.path().string());
  ASSERT_EQ(args.exit_status, 0) << args.standard_error;
  for (const std::string name : {"a.bin", "b c.bin"}) {
    SCOPED_TRACE(name);
    const std::string expected = read_file(dir.path() / "args" / name);
    EXPECT_TRUE(read_file(dir.path() / "lines" / name) == expected);
    EXPECT_TRUE(read_file(dir.path() / "nul" / name) == expected);
  }
}

}  // namespace
