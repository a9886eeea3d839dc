// Loading and saving the P5, P6 and P7 files.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_identity/file_identity.h"
#include "image/image.h"
#include "reading/picture_read.h"
#include "support/process_limits.h"
#include "support/temp_dir.h"
#include "writing/picture_write.h"

namespace {

using namespace std::string_literals;

// The length comes from the width and the kind, not from a terminating NUL, so zero bytes among
// the samples are kept. y must be below the height, since the entry at rows[height] is null.
std::string row_bytes(const Image& image, std::uint32_t y) {
  return std::string(reinterpret_cast<const char*>(image.rows[y]),
                     static_cast<std::size_t>(image.width) * bytes_per_pixel(image.kind));
}

// All sample bytes, row after row.
std::string sample_bytes(const Image& image) {
  // A height of 0 gives an empty string without reading any row.
  std::string bytes;
  for (std::uint32_t y = 0; y < image.height; ++y) bytes += row_bytes(image, y);
  return bytes;
}

// Feeds bytes to whoever opens the FIFO for reading, as a pipe would.
class FifoWriter {
 public:
  // The writing needs a thread of its own, because opening a FIFO for writing blocks until someone
  // opens it for reading. If mkfifo() fails, no thread is started and made_ stays false, which the
  // destructor relies on. The thread uses path_ through this, so the object has to stay in place
  // until the join.
  FifoWriter(std::string path, std::string bytes) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    made_ = true;
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      // A reader that gives up early must not kill the test with SIGPIPE.
      sigset_t pipe_signal;
      // The mask holds for this thread alone. With the signal blocked, a write without a reader
      // returns -1 and ends the loop below.
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::size_t done = 0;
      while (done < bytes.size()) {
        // A pipe may take fewer bytes than it is offered, so the loop goes on from done until all
        // are written or a write fails.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  // A non-blocking open for reading returns at once even without a writer, and lets a writer still
  // waiting in open() go on. It has to come before the join, which would otherwise wait forever.
  ~FifoWriter() {
    if (!made_) return;
    // Releases the writer should the code under test never have opened the FIFO.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    // fd stays open during the join so that the writer still has a reader. Nothing is read from
    // it, so content that the code under test leaves unread has to fit in the pipe's buffer.
    thread_.join();
    if (fd >= 0) ::close(fd);
  }
  // To be checked before loading: without the FIFO the loader would find no file, and its null
  // would pass for the expected refusal.
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::thread thread_;
};

// Gives each test a scratch folder of its own and one base path in it. put() adds the extension
// itself, while load() passes the bare base and leaves the choice of extension to image_load().
class ImageFileTest : public ::testing::Test {
 protected:
  std::string base() const { return dir_.file("picture"); }
  void put(const std::string& extension, const std::string& bytes) const { write_file(base() + extension, bytes); }
  ImagePtr load() const { return image_load(base().c_str()); }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// The magic line and the choice of file

TEST_F(ImageFileTest, MagicMustStandAloneOnTheVeryFirstLine) {
  // A valid remainder for a 1 x 1 P6 picture, so that the first line alone decides whether the
  // file loads.
  const std::string rest = "1 1\n255\nRGB";
  struct Case {
    const char* label;
    std::string first_line;
    bool loads;
  } cases[] = {
      {"plain LF", "P6\n", true},
      {"CR before LF", "P6\r\n", false},
      {"trailing blank", "P6 \n", false},
      {"leading blank", " P6\n", false},
      {"size on the magic line", "P6 1 1\n", false},
      {"lower case", "p6\n", false},
      {"longer magic", "P66\n", false},
      {"empty first line", "\nP6\n", false},
      {"comment before the magic", "# made by hand\nP6\n", false},
      {"NUL after the magic", "P6\0abc\n"s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    put(".ppm", c.first_line + rest);
    const ImagePtr image = load();
    if (!c.loads) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind, KIND_RGB24);
    EXPECT_EQ(sample_bytes(*image), "RGB");
  }
}

// The loader tells which file it read, so that a caller can tell an output
// that names it.
TEST_F(ImageFileTest, LoadTellsTheFileItRead) {
  put(".pgm", "P6\n1 1\n255\nabc");  // the wrong magic for .pgm: passed over
  put(".ppm", "P6\n1 1\n255\nabc");
  FileIdentity source;
  ASSERT_NE(image_load(base().c_str(), &source), nullptr);
  EXPECT_TRUE(same_file(source, file_identity_at((base() + ".ppm").c_str())));
  EXPECT_FALSE(same_file(source, file_identity_at((base() + ".pgm").c_str())));
  EXPECT_FALSE(same_file(source, file_identity_at(base().c_str())));  // no such file
  std::filesystem::remove(base() + ".ppm");
  std::filesystem::remove(base() + ".pgm");
  // source still holds the identity from the first load, so this also checks that a failed load
  // clears it.
  EXPECT_EQ(image_load(base().c_str(), &source), nullptr);
  EXPECT_FALSE(source.known);
}

// Both files are valid, so only the order of trying decides. Their kinds and sizes differ to show
// which one was read.
TEST_F(ImageFileTest, PgmIsTriedBeforePpm) {
  put(".pgm", "P5\n2 1\n255\nab");
  put(".ppm", "P6\n1 1\n255\nRGB");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, KIND_GRAY8);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(sample_bytes(*image), "ab");
}

// Each file is complete for the magic it carries, so it is passed over only because that magic
// does not belong to its extension.
TEST_F(ImageFileTest, FileWithAnotherKindsMagicIsPassedOver) {
  put(".pgm", "P6\n1 1\n255\nxyz");
  put(".ppm", "P6\n1 1\n255\nRGB");
  ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, KIND_RGB24);
  EXPECT_EQ(sample_bytes(*image), "RGB");

  // Now .pgm and .ppm both carry a foreign magic, and the search has to go on to .pfm.
  put(".pgm", "P7\n1 1\n255\nwxyz");
  put(".ppm", "P5\n1 1\n255\nq");
  put(".pfm", "P7\n1 1\n255\nABCD");
  image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, KIND_RAW32);
  EXPECT_EQ(sample_bytes(*image), "ABCD");
}

// Goes from no base name, to no file, to a file without extension, to three files that each carry
// the wrong magic. Files are added and none is removed, so the last step still has the bare file
// beside the three.
TEST_F(ImageFileTest, NoFileWithItsMagicGivesNull) {
  EXPECT_EQ(image_load(nullptr), nullptr);
  EXPECT_EQ(load(), nullptr);  // nothing there at all

  put("", "P6\n1 1\n255\nRGB");  // the extension is always appended
  EXPECT_EQ(load(), nullptr);

  put(".pgm", "P6\n1 1\n255\nRGB");
  put(".ppm", "P5\n1 1\n255\nR");
  put(".pfm", "P6\n1 1\n255\nRGBA");
  EXPECT_EQ(load(), nullptr);
}

// A matching magic settles the choice: the broken size line in .pgm ends the load, and the valid
// .ppm is not used instead.
TEST_F(ImageFileTest, FirstMatchingFileIsTakenEvenWhenItsHeaderFails) {
  put(".pgm", "P5\nnot a size\n255\n");
  put(".ppm", "P6\n1 1\n255\nRGB");
  EXPECT_EQ(load(), nullptr);
}

// ---------------------------------------------------------------------------
// Header lines

TEST_F(ImageFileTest, CommentsMayStandBeforeTheSizeAndTheMaxValueLines) {
  // A '#' alone on its line counts as a comment too, and several comments may follow one another.
  put(".pgm", "P5\n#\n# first\n2 1\n# second\n#third\n255\nAB");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(sample_bytes(*image), "AB");
}

// The three samples are '#', a line feed and '!'. Skipping them as a comment would leave one byte
// where three are needed.
TEST_F(ImageFileTest, HashAfterTheMaxValueLineIsASample) {
  put(".pgm", "P5\n3 1\n255\n#\n!");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(sample_bytes(*image), "#\n!");
}

// The empty line is taken as the size line, where no number is found.
TEST_F(ImageFileTest, EmptyLineIsNotAComment) {
  put(".pgm", "P5\n\n2 1\n255\nAB");
  EXPECT_EQ(load(), nullptr);
}

// The longest line that is taken in one piece. A line feed left behind by the comment would be
// read as an empty size line, and the load would fail.
TEST_F(ImageFileTest, LineOf79CharactersIsConsumedWithItsLineFeed) {
  const std::string comment = "#" + std::string(78, 'c');
  ASSERT_EQ(comment.size(), 79u);
  put(".pgm", "P5\n" + comment + "\n2 1\n255\nAB");
  ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(sample_bytes(*image), "AB");

  // The same length on the size line. Here a line feed left behind would serve as the max-value
  // line, and the samples would be "25" from the real one instead of "AB".
  const std::string size = "2 1" + std::string(76, ' ');
  ASSERT_EQ(size.size(), 79u);
  put(".pgm", "P5\n" + size + "\n255\nAB");
  image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(sample_bytes(*image), "AB");
}

// A header line is taken at most 79 characters at a time, so character 80 starts a new line that
// is judged afresh. If it starts with '#' it is skipped as another comment, otherwise it has to
// serve as the size line, which "z" cannot.
TEST_F(ImageFileTest, LongerCommentGoesOnAsALineOfItsOwn) {
  const std::string head = "#" + std::string(78, 'c');  // the first 79 characters
  struct Case {
    const char* label;
    std::string rest_of_comment;  // characters 80 onward
    bool loads;
    std::uint32_t width;
    std::string samples;
  } cases[] = {
      // "3 1" becomes the size, the real size line the max-value line, and
      // "255" the three samples.
      {"numbers", "3 1" + std::string(18, ' '), true, 3, "255"},
      {"plain text", std::string(21, 'z'), false, 0, ""},
      {"one character", "z", false, 0, ""},
      {"another comment", "#" + std::string(20, 'z'), true, 2, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    put(".pgm", "P5\n" + head + c.rest_of_comment + "\n2 1\n255\nAB");
    const ImagePtr image = load();
    if (!c.loads) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(sample_bytes(*image), c.samples);
  }
}

// Each number may have white space and one plus sign before it and is read as decimal. Nothing has
// to separate the two beyond what ends the first number: in "224+283" the plus does so and also
// opens the second. Values above 32 bits are refused, not wrapped: 18446744073709551617 is 2^64 +
// 1 and would otherwise pass as width 1.
TEST_F(ImageFileTest, SizeLineScansLikeTwoUnsignedConversions) {
  struct Case {
    const char* label;
    std::string line;
    bool loads;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {"plain", "2 3", true, 2, 3},
      {"leading white space", " \t 2 3", true, 2, 3},
      {"tab between", "2\t3", true, 2, 3},
      {"several blanks", "2     3", true, 2, 3},
      {"vertical tab and form feed", "2\v\f3", true, 2, 3},
      {"CR between", "2\r3", true, 2, 3},
      {"CR at the end", "2 3\r", true, 2, 3},
      {"plus signs", "+2 +3", true, 2, 3},
      {"plus as the separator", "224+283", true, 224, 283},
      {"leading zeros are decimal", "010 003", true, 10, 3},
      {"text after the numbers", "2 3 pixels", true, 2, 3},
      {"max value after the numbers", "2 3 255", true, 2, 3},
      {"largest width", "4294967295 0", true, 4294967295u, 0},
      {"empty", "", false, 0, 0},
      {"blanks only", "   ", false, 0, 0},
      {"one number", "2", false, 0, 0},
      {"one number and a blank", "2 ", false, 0, 0},
      {"digits run together", "23", false, 0, 0},
      {"comma between", "2,3", false, 0, 0},
      {"hexadecimal", "0x2 3", false, 0, 0},
      {"minus width", "-2 3", false, 0, 0},
      {"minus height", "2 -3", false, 0, 0},
      {"minus zero", "-0 0", false, 0, 0},
      {"blank after plus", "+ 2 3", false, 0, 0},
      {"two plus signs", "++2 3", false, 0, 0},
      {"letter first", "w2 3", false, 0, 0},
      {"letter before height", "2 h3", false, 0, 0},
      {"width above 32 bits", "4294967296 0", false, 0, 0},
      {"height above 32 bits", "0 4294967296", false, 0, 0},
      {"width that wraps 64 bits to 1", "18446744073709551617 0", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Exactly the samples the size asks for, 6 bytes for "2 3". The largest width goes with height
    // 0, so that it needs none.
    const std::string samples(static_cast<std::size_t>(c.width) * c.height, 's');
    put(".pgm", "P5\n" + c.line + "\n255\n" + samples);
    const ImagePtr image = load();
    if (!c.loads) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->kind, KIND_GRAY8);
  }
}

// Scanning the size line stops after two numbers, so its 255 is ignored. "AB" then goes as the
// max-value line, and "CD" gives the two samples.
TEST_F(ImageFileTest, SizeAndMaxValueOnOneLineMakeTheNextLineTheMaxValue) {
  // Whatever the next line holds is consumed as the max-value line.
  put(".pgm", "P5\n2 1 255\nAB\nCD");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(sample_bytes(*image), "CD");
}

// The line is consumed whatever it holds, even when it is empty or 0, and the samples start right
// after its line feed.
TEST_F(ImageFileTest, MaxValueLineIsNeverParsed) {
  struct Case {
    const char* label;
    std::string line;
  } cases[] = {{"255", "255"}, {"empty", ""}, {"text", "anything at all"}, {"0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    put(".ppm", "P6\n1 1\n" + c.line + "\nRGB");
    const ImagePtr image = load();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(sample_bytes(*image), "RGB");
  }
}

// Two pixels of three channels take the six bytes given, whatever the max value says.
TEST_F(ImageFileTest, MaxValue65535StillTakesOneBytePerSample) {
  // Two bytes a sample would need twelve bytes here.
  put(".ppm", "P6\n2 1\n65535\n\x01\x02\x03\x04\x05\x06");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(sample_bytes(*image), "\x01\x02\x03\x04\x05\x06");
}

// Each content ends before there is a line to read the size from.
TEST_F(ImageFileTest, EmptyAfterTheMagicGivesNull) {
  for (const char* content : {"P6", "P6\n", "P6\n# only a comment\n"}) {
    SCOPED_TRACE(content);
    put(".ppm", content);
    EXPECT_EQ(load(), nullptr);
  }
}

// A 1 x 1 picture needs three bytes and finds none once "RGB" is consumed. A 0 x 0 picture needs
// no samples, so it loads from a file that stops at its size line.
TEST_F(ImageFileTest, LineAfterTheSizeIsAlwaysTheMaxValueLine) {
  put(".ppm", "P6\n1 1\nRGB");  // "RGB" is taken as the max value, leaving no samples
  EXPECT_EQ(load(), nullptr);
  put(".ppm", "P6\n0 0");  // the empty line at the end of the file serves as one
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 0u);
  EXPECT_EQ(image->height, 0u);
}

// ---------------------------------------------------------------------------
// Samples

TEST_F(ImageFileTest, SamplesAreStoredRowByRowInFileOrder) {
  // The s suffix keeps the string whole past the NUL it starts with. It also holds line ends and a
  // '#', which have to arrive as plain samples.
  const std::string samples = "\x00\x0a\x0d\xff"
                              "#\n "
                              "ABCD"
                              "\x10\x20\x30\x40\x50\x60\x70"s;
  // 3 pixels * 2 rows * 3 bytes = 18, so bytes 0 to 8 belong to row 0 and bytes 9 to 17 to row 1.
  ASSERT_EQ(samples.size(), 3u * 2 * 3);
  put(".ppm", "P6\n3 2\n255\n" + samples);
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, KIND_RGB24);
  EXPECT_EQ(row_bytes(*image, 0), samples.substr(0, 9));
  EXPECT_EQ(row_bytes(*image, 1), samples.substr(9, 9));
  // The row table has one entry more than the height, and that last entry is null.
  EXPECT_EQ(image->rows[2], nullptr);
}

// The table itself exists even without rows, so code that walks it up to the null entry needs no
// special case.
TEST_F(ImageFileTest, ZeroByZeroHasOnlyTheNullEntry) {
  put(".ppm", "P6\n0 0\n255\n");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 0u);
  EXPECT_EQ(image->height, 0u);
  ASSERT_NE(image->rows, nullptr);
  EXPECT_EQ(image->rows[0], nullptr);
}

// A file has to hold height times the row size, and a row counts as at least one byte: 2 x 2 in P6
// needs 12, 1 x 2 in P7 needs 8 and 0 x 5 in P5 needs 5. Bytes beyond that are ignored.
TEST_F(ImageFileTest, ShortSampleSectionGivesNull) {
  struct Case {
    const char* label;
    std::string content;
    bool loads;
  } cases[] = {
      {"P6 ending right after its header", "P6\n2 2\n255\n", false},
      {"P6 one byte short", "P6\n2 2\n255\n" + std::string(11, 'x'), false},
      {"P6 complete", "P6\n2 2\n255\n" + std::string(12, 'x'), true},
      {"P6 with bytes after the last sample", "P6\n2 2\n255\n" + std::string(12, 'x') + "tail", true},
      {"P5 one byte short", "P5\n2 2\n255\nxyz", false},
      {"P7 second pixel cut short", "P7\n1 2\n255\n" + std::string(7, 'x'), false},
      {"P7 first pixel cut short", "P7\n1 1\n255\nxyz", false},
      {"P7 complete", "P7\n1 2\n255\n" + std::string(8, 'x'), true},
      {"zero-width rows count one byte each, short", "P5\n0 5\n255\nxxxx", false},
      {"zero-width rows count one byte each, enough", "P5\n0 5\n255\nxxxxx", true},
  };
  const char* extensions[] = {".pgm", ".ppm", ".pfm"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A file left by the case before could be found first, since .pgm is tried before .ppm, and
    // would be loaded in place of this one.
    for (const char* extension : extensions) std::filesystem::remove(base() + extension);
    // The digit of the magic picks the extension it belongs to, so that no case fails for a
    // mismatch of the two.
    const char magic = c.content[1];
    put(magic == '5' ? ".pgm" : magic == '6' ? ".ppm" : ".pfm", c.content);
    const ImagePtr image = load();
    EXPECT_EQ(image != nullptr, c.loads);
  }
}

// Only the entry after the last row may be null. A null for an empty row would end a walk over the
// table too early.
TEST_F(ImageFileTest, ZeroWidthRowsAreAllThere) {
  put(".pgm", "P5\n0 5\n255\n12345");
  const ImagePtr image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 0u);
  ASSERT_EQ(image->height, 5u);
  for (std::uint32_t y = 0; y < 5; ++y) EXPECT_NE(image->rows[y], nullptr) << "row " << y;
  EXPECT_EQ(image->rows[5], nullptr);
}

TEST_F(ImageFileTest, PipeThatEndsEarlyGivesNull) {
  // A pipe has no size to check the header against: the short read itself must fail.
  struct Case {
    const char* label;
    const char* extension;
    std::string content;
    bool loads;
  } cases[] = {
      {"P6 one byte short", ".ppm", "P6\n2 2\n255\n" + std::string(11, 'x'), false},
      {"P6 ending right after its header", ".ppm", "P6\n2 2\n255\n", false},
      {"P7 pixel cut short", ".pfm", "P7\n1 2\n255\n" + std::string(7, 'x'), false},
      {"P6 complete", ".ppm", "P6\n2 2\n255\nABCDEFGHIJKL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // This also removes the FIFO of the case before, as mkfifo() fails on a path that exists.
    for (const char* extension : {".pgm", ".ppm", ".pfm"}) std::filesystem::remove(base() + extension);
    ImagePtr image;
    {
      // The inner scope ends the writer and joins its thread before the result is judged and the
      // next case removes the FIFO.
      const FifoWriter writer(base() + c.extension, c.content);
      ASSERT_TRUE(writer.made());
      image = load();
    }
    if (!c.loads) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(sample_bytes(*image), "ABCDEFGHIJKL");
  }
}

// The sizes are chosen to defeat careless arithmetic: 65536 * 65536 is 2^32, which wraps to 0 in
// 32 bits, and 4294967295 squared times 3 does not fit in 64 bits. The zero-width picture still
// needs one byte a row, over four billion against the 21 there are.
TEST_F(ImageFileTest, SizeBeyondTheFileIsRefused) {
  const std::string few = "some bytes of samples";
  for (const std::string& header : {"P6\n4294967295 4294967295\n255\n"s, "P5\n0 4294967295\n255\n"s,
                                    "P5\n4294967295 1\n255\n"s, "P7\n65536 65536\n255\n"s}) {
    SCOPED_TRACE(header);
    for (const char* extension : {".pgm", ".ppm", ".pfm"}) std::filesystem::remove(base() + extension);
    put(header[1] == '5' ? ".pgm" : header[1] == '6' ? ".ppm" : ".pfm", header + few);
    EXPECT_EQ(load(), nullptr);
  }
}

using ImageFileDeathTest = ImageFileTest;

TEST_F(ImageFileDeathTest, SizeBeyondTheFileTakesNoMemory) {
  if (!ADDRESS_SPACE_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // Eight million rows would take well over 64 MiB for the row pointers
  // alone; a header must not make the loader take that before it sees that
  // the file cannot hold them.
  for (const char* size : {"1 8000000", "0 8000000", "4294967295 4294967295"}) {
    SCOPED_TRACE(size);
    put(".pgm", "P5\n"s + size + "\n255\nsome bytes");
    // Runs in a process of its own through EXPECT_EXIT, so that the limit does not stay on the
    // other tests.
    const auto child = [&] {
      limit_address_space(1024 * 1024);
      // VmHWM is the peak of resident memory and does not fall when memory is freed, so it also
      // shows what the loader took and gave back before returning.
      const long before = status_kib("VmHWM");
      const ImagePtr image = load();
      const long grown = status_kib("VmHWM") - before;
      if (image != nullptr) {
        std::fprintf(stderr, "loaded\n");
        std::_Exit(1);
      }
      // A negative reading before the load counts as a failure, as there is nothing to compare
      // with. Growth up to 16 MiB is allowed.
      if (before < 0 || grown > 16 * 1024) {
        std::fprintf(stderr, "peak memory grew by %ld kB\n", grown);
        std::_Exit(2);
      }
      // _Exit ends the child without running destructors or exit handlers. The status tells the
      // outcomes apart: 1 for a picture that loaded, 2 for memory, 0 for the expected refusal.
      std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  }
}

// ---------------------------------------------------------------------------
// Creating and saving

TEST(ImageNew, KnownKindsGetRowsOfTheirPixelSize) {
  struct Case {
    PixelKind kind;
    std::uint32_t bytes;
  } cases[] = {{KIND_GRAY8, 1}, {KIND_RGB24, 3}, {KIND_RAW32, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(bytes_per_pixel(c.kind), c.bytes);
    const ImagePtr image = image_new(5, 3, c.kind);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->kind, c.kind);
    for (std::uint32_t y = 0; y < 3; ++y) {
      ASSERT_NE(image->rows[y], nullptr);
      // Writes the full length of the row, so that a memory checker would report one allocated too
      // short.
      std::memset(image->rows[y], 0x5a, 5 * c.bytes);
    }
    EXPECT_EQ(image->rows[3], nullptr);
  }
}

// Neither the byte counts 1 and 3 nor the magic digits 5 and 7 are accepted as kinds.
TEST(ImageNew, UnknownKindGivesNull) {
  for (const std::int32_t kind : {0, 1, 3, 5, 7, 16, 18, -1, -17}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(image_new(2, 2, kind), nullptr);
  }
}

// Fills every sample with a byte that depends on its position, so that a
// misplaced byte shows.
void fill_distinct(Image& image) {
  // The sum is cut to its low 8 bits: row 0 starts 3, 10, 17 and row 1 starts 104, 111. As 7 is
  // odd, a value comes back within a row only after 256 bytes.
  const std::uint32_t bytes = image.width * bytes_per_pixel(image.kind);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t i = 0; i < bytes; ++i) image.rows[y][i] = static_cast<unsigned char>(y * 101 + i * 7 + 3);
}

TEST_F(ImageFileTest, SaveWritesHeaderAndSamplesExactly) {
  struct Case {
    PixelKind kind;
    const char* extension;
    const char* magic;
  } cases[] = {{KIND_GRAY8, ".pgm", "P5"}, {KIND_RGB24, ".ppm", "P6"}, {KIND_RAW32, ".pfm", "P7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    TempDir dir;
    const std::string saved_base = dir.file("out");
    const ImagePtr image = image_new(12, 2, c.kind);
    ASSERT_NE(image, nullptr);
    fill_distinct(*image);
    image_save(image.get(), saved_base.c_str());
    EXPECT_EQ(read_file(saved_base + c.extension), std::string(c.magic) + "\n12 2\n255\n" + sample_bytes(*image));
    // The saved file has to be the only entry, so a temporary file left behind fails the test as
    // well.
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"out"s + c.extension});
  }
}

// The new file is 13 bytes, 11 of header and 2 samples. Writing over the old one without
// shortening it would leave 987 of its bytes at the end.
TEST_F(ImageFileTest, SaveReplacesALongerFile) {
  put(".pgm", std::string(1000, 'o'));
  const ImagePtr image = image_new(2, 1, KIND_GRAY8);
  ASSERT_NE(image, nullptr);
  image->rows[0][0] = 'a';
  image->rows[0][1] = 'b';
  image_save(image.get(), base().c_str());
  EXPECT_EQ(read_file(base() + ".pgm"), "P5\n2 1\n255\nab");
}

// Rows of 7, 21 and 28 bytes, so that two of the three would show padding to an even length. The
// kind comes back through the extension and magic that the saving chose.
TEST_F(ImageFileTest, SavedFilesLoadBackUnchanged) {
  for (const PixelKind kind : {KIND_GRAY8, KIND_RGB24, KIND_RAW32}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string saved_base = dir.file("round");
    const ImagePtr image = image_new(7, 3, kind);
    ASSERT_NE(image, nullptr);
    fill_distinct(*image);
    image_save(image.get(), saved_base.c_str());
    const ImagePtr loaded = image_load(saved_base.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 7u);
    EXPECT_EQ(loaded->height, 3u);
    EXPECT_EQ(loaded->kind, kind);
    EXPECT_EQ(sample_bytes(*loaded), sample_bytes(*image));
  }
}

TEST_F(ImageFileTest, Raw32PixelsMoveAsTheyStand) {
  const ImagePtr image = image_new(2, 2, KIND_RAW32);
  ASSERT_NE(image, nullptr);
  // Line ends, a NUL, a '#' and high bytes: nothing is translated.
  const std::string pixels = "\x00\x0a\x0d\xff"
                             "\x0d\x0a#\x80"
                             "P7\n\x01"
                             "\xfe\xff\x00\x00"s;
  // Two pixels of 4 bytes fill a row, so the 16 bytes split at 8. The second row starts with "P7"
  // and a line feed, which must not be taken for a header.
  std::memcpy(image->rows[0], pixels.data(), 8);
  std::memcpy(image->rows[1], pixels.data() + 8, 8);
  image_save(image.get(), base().c_str());
  EXPECT_EQ(read_file(base() + ".pfm"), "P7\n2 2\n255\n" + pixels);

  const ImagePtr loaded = load();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->kind, KIND_RAW32);
  EXPECT_EQ(loaded->width, 2u);
  EXPECT_EQ(loaded->height, 2u);
  EXPECT_EQ(sample_bytes(*loaded), pixels);
}

TEST_F(ImageFileTest, UnknownKindSavesNothing) {
  for (const std::int32_t kind : {0, 5, 7, 16, 18, -1}) {
    SCOPED_TRACE(kind);
    // Built by hand, because image_new() gives null for these kinds. The rows have no owner here,
    // so free_rows() has to release them.
    Image image{2, 2, static_cast<PixelKind>(kind), alloc_rows(2, 2, 4)};
    ASSERT_NE(image.rows, nullptr);
    image_save(&image, base().c_str());
    free_rows(image.rows);
    EXPECT_TRUE(directory_entries(dir_.path()).empty());
  }
}

// Saving does not make the missing folder, and it leaves nothing in the folder above either.
TEST_F(ImageFileTest, SaveIntoAMissingDirectoryCreatesNothing) {
  const ImagePtr image = image_new(2, 2, KIND_RGB24);
  ASSERT_NE(image, nullptr);
  fill_distinct(*image);
  image_save(image.get(), dir_.file("missing/picture").c_str());
  EXPECT_TRUE(directory_entries(dir_.path()).empty());
}

TEST_F(ImageFileTest, DeviceThatFillsUpIsNotRemoved) {
  // Writes to /dev/full fail for lack of space, which sends image_save() down its failure path.
  // What it does there about a partial file must spare a device and a link to one.
  struct stat info {};
  if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full here";
  // Through a link, so that a wrongful removal takes only the link.
  std::filesystem::create_symlink("/dev/full", base() + ".ppm");
  const ImagePtr image = image_new(64, 64, KIND_RGB24);
  ASSERT_NE(image, nullptr);
  fill_distinct(*image);
  image_save(image.get(), base().c_str());
  EXPECT_TRUE(std::filesystem::is_symlink(base() + ".ppm"));
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// In a child limited to limit_bytes of file size, saves an over x over
// picture, which breaks the limit, and a within x within one, which fits:
// the first must leave no file (neither a part of it nor a temporary file),
// the second must be written whole.
void expect_only_the_whole_file_left(const TempDir& dir, long limit_bytes, std::uint32_t over,
                                     std::uint32_t within) {
  const std::string over_base = dir.file("over");
  const std::string within_base = dir.file("within");
  const auto child = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error that image_save() can act on,
    // instead of killing the process. The hard limit is lowered too, which is one reason to do
    // this in a child.
    const rlimit cap{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
    setrlimit(RLIMIT_FSIZE, &cap);
    const ImagePtr big = image_new(over, over, KIND_RGB24);
    const ImagePtr small = image_new(within, within, KIND_RGB24);
    if (!big || !small) std::_Exit(3);
    fill_distinct(*big);
    fill_distinct(*small);
    image_save(big.get(), over_base.c_str());
    image_save(small.get(), within_base.c_str());
    // Exactly one entry may remain, the smaller picture. A temporary file from either save would
    // make it two, and a smaller picture that was not saved would make it none.
    if (file_exists(over_base + ".ppm") || directory_entries(dir.path()).size() != 1) {
      std::fprintf(stderr, "partial file left\n");
      std::_Exit(1);
    }
    const std::string header = "P6\n" + std::to_string(within) + " " + std::to_string(within) + "\n255\n";
    if (read_file(within_base + ".ppm") != header + sample_bytes(*small)) {
      std::fprintf(stderr, "file within the limit not written whole\n");
      std::_Exit(2);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The 10 x 10 picture takes 13 header bytes and 300 samples, 313 in all, well below the limit.
TEST_F(ImageFileDeathTest, PartlyWrittenFileLeavesNoFile) {
  // 100 x 100 RGB is 30,000 sample bytes; the file-size limit stops it at 4 KiB.
  expect_only_the_whole_file_left(dir_, 4096, 100, 10);
}

// The 4 x 4 picture takes 11 header bytes and 48 samples, 59 in all, which fits in 64. A failure
// that shows only at closing has to remove the file just as a failed write does.
TEST_F(ImageFileDeathTest, FileThatFailsOnlyWhenClosedLeavesNoFile) {
  // Both files are small enough to stay in the stream's buffer until the
  // closing writes them out; only the 5 x 5 one (86 bytes) breaks the limit.
  expect_only_the_whole_file_left(dir_, 64, 5, 4);
}

}  // namespace
