// frames_bench: tessera-frames against the batch way (tessera on each frame
// in turn), side by side in one run, on sequences made from the sample: a
// pan, a zoom, a fade to black, a cross-fade to another picture, the still
// sample with fresh noise in every frame, and unrelated pictures; 8 and 24
// frames of each and a pan of 100. For each: the wall and processor times and their ratios
// at 1 thread and at every processor, tessera-frames' peak memory, the price
// of sharing (--compare), and with and without --steady 0 the share of cells
// that change from frame to frame and the error of the drawn frames.
//
// Usage: frames_bench [--quick | --scene-cuts] [--threads N]
//
// --quick runs 8 frames of each kind only. --scene-cuts measures colours
// that change at scene cuts against the batch way instead, with the delta
// file's sizes, steady cells at several thresholds and the split's own time. The table goes to standard output
// in Markdown. Exit status 1 when a run fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_distance.h"
#include "colour/linear_image.h"
#include "conversion/thread_count.h"
#include "reading/picture_read.h"
#include "sequence/scene_split.h"
#include "search/combination_list.h"
#include "image/image.h"

// Draws synthetic frame sequences in memory, writes them as PPM files into a scratch folder, and
// has the two command-line programs convert them as child processes. Apart from the split's own
// timing, nothing is converted in this process: run() starts a child, waits for it and hands back
// its times, peak memory and standard error text. The remaining figures are read out of that text
// by searching for fixed phrases, or out of the screen, preview and delta files left in the
// folder. main() either goes through sequence lengths, kinds and thread counts itself or hands
// over to scene_cuts_bench(). Children run one at a time, so their timings do not compete with
// each other.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t PIXELS = std::size_t{PICTURE_WIDTH} * PICTURE_HEIGHT;
// A threshold about that of the still picture's noise (3 levels of 255 on
// each channel): a cell's 64 pixels change by some 10^9 each, weighted.
constexpr const char* NOISE_THRESHOLD = "100000000000";

struct Rgb {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(PIXELS * 3);
  // Pixels lie row by row, three bytes each, without padding. at(0, y) is therefore the start of a
  // whole row that can be copied in one go.
  unsigned char* at(int x, int y) { return &bytes[(std::size_t{PICTURE_WIDTH} * y + x) * 3]; }
  const unsigned char* at(int x, int y) const { return &bytes[(std::size_t{PICTURE_WIDTH} * y + x) * 3]; }
};

// The bytes of a new Rgb start at zero, so the picture stays black when the sample cannot be
// loaded.
Rgb sample() {
  Rgb picture;
  ImagePtr image = image_load(TESSERA_SAMPLE_BASE);
  if (!image) return picture;
  for (int y = 0; y < PICTURE_HEIGHT; ++y) std::memcpy(picture.at(0, y), image->rows[y], std::size_t{PICTURE_WIDTH} * 3);
  return picture;
}

// The other picture of the cross-fade: smooth shapes on a gradient.
Rgb gradient_picture(unsigned seed) {
  Rgb picture;
  // Every varying value comes from this seeded engine, so a seed gives the same picture in every
  // run. The order of the three draws below is part of that: swapping them changes every picture.
  std::mt19937 random(seed);
  const int cx = static_cast<int>(random() % PICTURE_WIDTH), cy = static_cast<int>(random() % PICTURE_HEIGHT);
  const int tint = static_cast<int>(random() % 256);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      unsigned char* p = picture.at(x, y);
      const int d = static_cast<int>(std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy))));
      // Red wraps round at 256, which puts a hard vertical edge in the gradient unless tint is 0.
      // With tint 100 and a width of 224, x = 137 gives 155 + 100 = 255 and x = 138 gives 157 +
      // 100 = 257, which wraps to 1.
      p[0] = static_cast<unsigned char>((255 * x / PICTURE_WIDTH + tint) % 256);
      p[1] = static_cast<unsigned char>(255 * y / PICTURE_HEIGHT);
      p[2] = static_cast<unsigned char>(d < 60 ? 240 : (tint * 3) % 256);
    }
  return picture;
}

// Pixel (x, y) of the source in the frame's view, clamped at the edges.
const unsigned char* clamped(const Rgb& source, double x, double y) {
  // Rounds to the nearest pixel first and clamps afterwards, so any finite position of ordinary
  // size gives a valid pixel. The pointer returned leads into source and is good only as long as
  // source lives.
  const int ix = std::min(PICTURE_WIDTH - 1, std::max(0, static_cast<int>(std::lround(x))));
  const int iy = std::min(PICTURE_HEIGHT - 1, std::max(0, static_cast<int>(std::lround(y))));
  return source.at(ix, iy);
}

using Maker = std::function<Rgb(int k, int n)>;

struct Kind {
  // Printed in the tables and also compared with Length::kind in main(). Renaming "pan" here alone
  // would silently drop the run of 100 frames.
  const char* name;
  bool related;
  // Gives frame k of n, with k from 0 to n - 1. The fades divide by n - 1, so n must be at least
  // 2.
  Maker make;
};

std::vector<Kind> kinds() {
  // The makers capture these pictures by value, since they are called long after this function has
  // returned. Capturing by reference would leave them pointing at dead locals.
  const Rgb base = sample();
  const Rgb other = gradient_picture(7);
  return {
      {"pan", true,
       [base](int k, int) {
         // The view moves two pixels a frame, so the picture slides to the right and its left
         // column fills the gap. In frame 3, columns 0 to 6 all show source column 0.
         Rgb f;
         for (int y = 0; y < PICTURE_HEIGHT; ++y)
           for (int x = 0; x < PICTURE_WIDTH; ++x) std::memcpy(f.at(x, y), clamped(base, x - 2.0 * k, y), 3);
         return f;
       }},
      {"zoom", true,
       [base](int k, int n) {
         Rgb f;
         // Enlarges about the point (112, 141) by mapping each output pixel back to its source.
         // The last of 8 frames has scale 1 + 0.3 * 7 / 8 = 1.2625, so output column 0 shows
         // source column 112 - 112 / 1.2625, rounded to 23.
         const double scale = 1.0 + 0.3 * k / n;
         for (int y = 0; y < PICTURE_HEIGHT; ++y)
           for (int x = 0; x < PICTURE_WIDTH; ++x)
             std::memcpy(f.at(x, y), clamped(base, 112 + (x - 112) / scale, 141 + (y - 141) / scale), 3);
         return f;
       }},
      {"fade to black", true,
       [base](int k, int n) {
         Rgb f = base;
         // The factor runs from exactly 1 at k = 0 to 0 in the last frame. With n = 8 and k = 3, a
         // value of 200 becomes 200 * 4 / 7 = 114. Multiplying before dividing keeps the integer
         // division from losing the fraction.
         for (unsigned char& v : f.bytes) v = static_cast<unsigned char>(v * (n - 1 - k) / (n - 1));
         return f;
       }},
      {"cross-fade", true,
       [base, other](int k, int n) {
         Rgb f;
         // The two weights add up to n - 1, so the first frame is base, the last is other, and no
         // value can pass 255. With n = 8 and k = 2, 70 and 140 give (70 * 5 + 140 * 2) / 7 = 90.
         for (std::size_t i = 0; i < f.bytes.size(); ++i)
           f.bytes[i] = static_cast<unsigned char>((base.bytes[i] * (n - 1 - k) + other.bytes[i] * k) / (n - 1));
         return f;
       }},
      {"still with noise", true,
       [base](int k, int) {
         Rgb f = base;
         // Seeded by frame number: the noise differs between frames, yet frame k is the same in
         // every run. Each byte moves by -3 to 3. The draw is cast to int before 3 is taken off,
         // as the engine's unsigned type would wrap below zero.
         std::mt19937 random(100 + static_cast<unsigned>(k));
         for (unsigned char& v : f.bytes) v = static_cast<unsigned char>(std::min(255, std::max(0, v + static_cast<int>(random() % 7) - 3)));
         return f;
       }},
      {"unrelated pictures", false,
       [base](int k, int) {
         if (k == 0) return base;
         return gradient_picture(1000 + static_cast<unsigned>(k));
       }},
      // Six scenes of four frames (four of two in 8 frames), each a still
      // picture: where one set of colours costs most.
      {"slide show", false,
       [base](int k, int n) {
         const int per_scene = n >= 24 ? 4 : 2;
         const int scene = k / per_scene;
         if (scene == 0) return base;
         return gradient_picture(2000 + static_cast<unsigned>(scene));
       }},
  };
}

bool write_ppm(const std::string& path, const Rgb& picture) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "P6\n%d %d\n255\n", PICTURE_WIDTH, PICTURE_HEIGHT);
  const bool ok = std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), out) == picture.bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered bytes may fail to reach the disk only at that point.
  return std::fclose(out) == 0 && ok;
}

struct Run {
  // Stays false unless the child was started, waited for and exited with status 0. Death by a
  // signal counts as failure.
  bool ok = false;
  double seconds = 0.0;  // wall
  double processor_seconds = 0.0;  // user and system, of the process and its threads
  long peak_kib = 0;
  std::string standard_error;
};

// Runs a program with TESSERA_THREADS set, standard error kept in a file.
Run run(const std::vector<std::string>& args, int threads, const std::string& err_path) {
  Run result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // A file rather than a pipe: the child can write any amount without blocking while the parent
  // only waits. It is truncated on each run, so callers may reuse one path.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv needs writable strings, so the arguments are copied. The pointers stay valid because
  // owned is not changed after they are taken.
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An inherited TESSERA_THREADS is left out so that the child sees only the value set here. The
  // pointers are collected in a second loop, once the list is complete: a growing vector moves its
  // strings, and earlier pointers would dangle.
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TESSERA_THREADS=", 16) != 0) variables.emplace_back(*e);
  variables.push_back("TESSERA_THREADS=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  // The clock starts before the spawn and stops after the wait, so wall time includes starting and
  // ending the process. That applies equally to both programs, but the batch way pays it once per
  // frame.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child. The totals getrusage keeps for all finished
  // children would mix in the earlier runs.
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peak_kib = usage.ru_maxrss;
  // The microsecond parts may add up to more than a second, which does no harm in floating point:
  // 700,000 and 600,000 simply add 1.3 s.
  result.processor_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Read whatever the exit status was, and only after the child has ended, so the text is
  // complete.
  std::FILE* in = std::fopen(err_path.c_str(), "rb");
  if (in != nullptr) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) result.standard_error.append(buffer, n);
    std::fclose(in);
  }
  return result;
}

// Gives an empty string when the file cannot be opened.
std::string read_all(const std::string& path) {
  std::string text;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  std::fclose(in);
  return text;
}

// The cells whose colour byte or bitmap differ between two screen files.
int changed_cells(const std::string& a, const std::string& b) {
  int changed = 0;
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      // The bitmap starts at byte 2 and is stored column by column, 288 bytes to a column and 8 to
      // a cell; the colour bytes start at 8066, row by row, 28 to a row. Cell r = 1, c = 2 has its
      // bitmap at 586 to 593 and its colour at 8096. Both strings must hold a full 9,074-byte
      // file, as the last cell's colour is byte 9073.
      bool same = a[8066 + 28 * r + c] == b[8066 + 28 * r + c];
      for (int y = 0; y < CELL_SIZE && same; ++y)
        same = a[2 + 288 * c + 8 * r + y] == b[2 + 288 * c + 8 * r + y];
      if (!same) ++changed;
    }
  return changed;
}

// How far a drawn frame (its preview) lies from its picture: the sum of the
// weighted squared differences in linear light, as the search measures one.
double drawn_error(const std::string& picture_path, const std::string& preview_path) {
  ImagePtr picture = image_load_file(picture_path.c_str());
  ImagePtr preview = image_load_file(preview_path.c_str());
  if (!picture || !preview) return -1.0;
  LinearImage a = linear_image_new(), b = linear_image_new();
  if (!a || !b) return -1.0;
  linearise_image(*picture, a);
  linearise_image(*preview, b);
  double total = 0.0;
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) total += colour_distance(&a[y][CHANNELS * x], &b[y][CHANNELS * x]);
  return total;
}

// Takes the number between the percent sign of the phrase and the nearest ", " before it. A text
// with ", 1.25% above the frames' own best" gives "1.25 %", and earlier commas do not matter. A
// text without the phrase gives "?".
std::string price_of_sharing(const std::string& err) {
  const std::size_t at = err.find("% above the frames' own best");
  if (at == std::string::npos) return "?";
  const std::size_t start = err.rfind(", ", at);
  return err.substr(start + 2, at - start - 2) + " %";
}

struct SteadyFigures {
  double changed_share = 0.0;  // of the cells, frame to frame, averaged
  double error = 0.0;          // summed over the drawn frames
};

// threshold empty: without --steady.
std::optional<SteadyFigures> steady_figures(const std::string& folder, const std::vector<std::string>& frames,
                                            const char* threshold, int threads) {
  // The threshold is part of the folder's name, so the three calls main() makes for one sequence
  // do not write over each other's output.
  const std::string out = folder + "/steady-" + (threshold != nullptr ? threshold : "none");
  std::vector<std::string> args{TESSERA_FRAMES_BINARY, "--previews"};
  if (threshold != nullptr) {
    args.push_back("--steady");
    args.push_back(threshold);
  }
  args.push_back(out);
  args.insert(args.end(), frames.begin(), frames.end());
  if (!run(args, threads, folder + "/steady.err").ok) return std::nullopt;
  SteadyFigures figures;
  std::string previous;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Output files are found by the frame's name without its extension: f003.ppm leads to f003.bin
    // and f003.preview.ppm.
    const std::string name = fs::path(frames[k]).stem().string();
    const std::string screen = read_all(out + "/" + name + ".bin");
    // The first frame has no predecessor, so n frames give n - 1 comparisons. With 8 frames and
    // 252 cells changing each time, every step adds 252 / 1008 / 7, and the sum is 0.25.
    if (k > 0) figures.changed_share += changed_cells(previous, screen) / 1008.0 / static_cast<double>(frames.size() - 1);
    previous = screen;
    figures.error += drawn_error(frames[k], out + "/" + name + ".preview.ppm");
  }
  return figures;
}

// The number after a word in a line of text ("found in 3 rounds"), or -1.
long number_after(const std::string& text, const std::string& word) {
  // Uses the first place where the word occurs. strtol skips spaces and stops at the first
  // character that is no digit; it gives 0 when the word is there but no number follows.
  const std::size_t at = text.find(word);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + word.size(), nullptr, 10);
}

// An empty list means failure, and both callers end with status 1 on it. The error from creating
// the folder needs no check of its own, because writing the first frame into a missing folder
// fails.
std::vector<std::string> make_frames(const Kind& kind, int n, const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::vector<std::string> frames;
  for (int k = 0; k < n; ++k) {
    char name[32];
    // The extension must stay four characters long: the callers cut that many off to get the base
    // name that tessera is given.
    std::snprintf(name, sizeof name, "/f%03d.ppm", k);
    frames.push_back(folder + name);
    if (!write_ppm(frames.back(), kind.make(k, n))) return {};
  }
  return frames;
}

std::size_t file_size_of(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// The split alone, on made-up totals: 1,000 frames under every combination,
// the best split for every count of changes up to 20.
double split_seconds() {
  CombinationList list;
  combination_list_make(list);
  SplitTable table;
  split_table_reset(table, 1000, list.count);
  std::mt19937_64 random(1);
  // Values below 2^54 keep a sum over 1,000 frames under 2^64: about 1.80e19 against 1.84e19. The
  // fixed seed makes the table the same in every run, and filling it is not timed.
  for (SummedTotal& v : table.value) v = static_cast<SummedTotal>(random() % (std::uint64_t{1} << 54));
  const auto start = std::chrono::steady_clock::now();
  const std::vector<SceneSplit> rows = scene_split_by_changes(table, 20);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // One row is expected for each count of changes from 0 to 20, hence 21. Any other number gives
  // -1 instead of a time.
  return rows.size() == 21 ? seconds : -1.0;
}

// --scene-cuts: colours that change at scene cuts against the batch way, at
// one thread, 24 frames of each kind; the delta file's sizes; steady cells
// at several thresholds; the split's own time at 1,000 frames.
int scene_cuts_bench(const std::string& scratch, int most) {
  bool failed = false;
  // Rows of the second and third tables wait here, since the first table is printed line by line
  // while the loop runs and a Markdown table cannot be interrupted.
  std::vector<std::string> delta_rows;
  std::vector<std::string> steady_rows;
  std::printf("| sequence | batch, processor | --changes 0 | ratio | --changes 2 | ratio | rounds, exact measures | "
              "--changes 5 | ratio | rounds, exact measures | price at 0, 1, 2, 3, 4, 5 changes |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  const std::vector<Kind> all_kinds = kinds();
  for (std::size_t kind_index = 0; kind_index < all_kinds.size(); ++kind_index) {
    const Kind& kind = all_kinds[kind_index];
    const int n = 24;
    const std::string folder = scratch + "/cuts-" + std::to_string(kind_index);
    const std::vector<std::string> frames = make_frames(kind, n, folder);
    if (frames.empty()) return 1;
    double batch = 0.0;
    for (const std::string& frame : frames) {
      const Run one = run({TESSERA_BINARY, frame.substr(0, frame.size() - 4), folder + "/p", folder + "/s.bin"}, 1,
                          folder + "/t.err");
      failed = failed || !one.ok;
      batch += one.processor_seconds;
    }
    std::string cells[3];
    const char* changes[3] = {"0", "2", "5"};
    for (int c = 0; c < 3; ++c) {
      std::vector<std::string> args{TESSERA_FRAMES_BINARY, "--changes", changes[c], folder + "/out"};
      args.insert(args.end(), frames.begin(), frames.end());
      const Run r = run(args, 1, folder + "/f.err");
      failed = failed || !r.ok;
      char cell[160];
      // Each text holds several table cells with the bars between them: two for --changes 0, and
      // three for the others, which add rounds and exact measures. The header above has to match
      // this.
      if (c == 0) {
        std::snprintf(cell, sizeof cell, "%.2f s | %.3f", r.processor_seconds, r.processor_seconds / batch);
      } else {
        std::snprintf(cell, sizeof cell, "%.2f s | %.3f | %ld, %ld", r.processor_seconds, r.processor_seconds / batch,
                      number_after(r.standard_error, "found in "), number_after(r.standard_error, "pass ("));
      }
      cells[c] = cell;
    }
    std::vector<std::string> compare{TESSERA_FRAMES_BINARY, "--compare", "--changes", "5", folder + "/cmp"};
    compare.insert(compare.end(), frames.begin(), frames.end());
    // Runs on most threads because only its printed prices are used, not its time.
    const Run c = run(compare, most, folder + "/c.err");
    failed = failed || !c.ok;
    std::string prices;
    for (int m = 0; m <= 5; ++m) {
      // The text searched for must match the program's wording, including the singular in "at most
      // 1 change: ". From there the number is what stands between the next "% above" and the last
      // space before it. A step that finds nothing passes npos on to the next, and the cell ends
      // up as "?".
      const std::string key = "at most " + std::to_string(m) + (m == 1 ? " change: " : " changes: ");
      const std::size_t at = c.standard_error.find(key);
      const std::size_t end = at == std::string::npos ? at : c.standard_error.find("% above", at);
      const std::size_t start = end == std::string::npos ? end : c.standard_error.rfind(' ', end);
      prices += (m > 0 ? ", " : "") + (start == std::string::npos ? std::string("?") : c.standard_error.substr(start + 1, end - start - 1) + " %");
    }
    std::printf("| %s | %.2f s | %s | %s | %s | %s |\n", kind.name, batch, cells[0].c_str(), cells[1].c_str(),
                cells[2].c_str(), prices.c_str());
    std::fflush(stdout);

    // The delta's sizes against the screen files, with and without steady
    // cells, in both versions.
    std::size_t sizes[4] = {};
    // Delta format and steady threshold, null for no --steady. The order is that of the columns in
    // the delta table's header.
    const char* forms[4][2] = {{"1", nullptr}, {"2", nullptr}, {"1", "0"}, {"2", "0"}};
    for (int f = 0; f < 4; ++f) {
      std::vector<std::string> args{TESSERA_FRAMES_BINARY, "--delta", folder + "/seq.delta", "--delta-format", forms[f][0]};
      if (forms[f][1] != nullptr) {
        args.push_back("--steady");
        args.push_back(forms[f][1]);
      }
      args.push_back(folder + "/d");
      args.insert(args.end(), frames.begin(), frames.end());
      const Run r = run(args, most, folder + "/d.err");
      failed = failed || !r.ok;
      // Taken before the next form runs, as all four write the same file.
      sizes[f] = file_size_of(folder + "/seq.delta");
    }
    char row[256];
    std::snprintf(row, sizeof row, "| %s | %zu B | %zu B | %zu B | %zu B | %zu B |", kind.name,
                  static_cast<std::size_t>(n) * 9074, sizes[0], sizes[1], sizes[2], sizes[3]);
    delta_rows.push_back(row);

    // Steady cells: what they keep and what they cost in drawn error.
    std::string steady_row = std::string("| ") + kind.name;
    for (const char* threshold : {"1000000000", "10000000000", "100000000000"}) {
      std::vector<std::string> args{TESSERA_FRAMES_BINARY, "--steady", threshold, folder + "/st"};
      args.insert(args.end(), frames.begin(), frames.end());
      const Run r = run(args, most, folder + "/st.err");
      failed = failed || !r.ok;
      long kept = 0;
      // Adds up the counts in pieces of the form "; 412 of 1008 cells ke...". Other text after a
      // "; " is passed over by comparing what follows the number's digits: for 412 the comparison
      // starts three characters after the number does. The 17 is the length of the phrase and must
      // change with it.
      for (std::size_t at = r.standard_error.find("; "); at != std::string::npos; at = r.standard_error.find("; ", at + 1)) {
        const long k = std::strtol(r.standard_error.c_str() + at + 2, nullptr, 10);
        if (r.standard_error.compare(at + 2 + std::to_string(k).size(), 17, " of 1008 cells ke") == 0) kept += k;
      }
      // Finds the part between the first ", " after this phrase and the following " above". As
      // with the prices, npos is carried through when something is absent, and "?" is printed.
      const std::size_t line = r.standard_error.find("drawn error over the sequence: ");
      const std::size_t comma = line == std::string::npos ? line : r.standard_error.find(", ", line);
      const std::size_t above = comma == std::string::npos ? comma : r.standard_error.find(" above", comma);
      char cell[96];
      // The share is taken over the n - 1 frames that have a predecessor: 24 frames give 23 * 1008
      // = 23,184 cells, so 5,796 kept are 25.0 %.
      std::snprintf(cell, sizeof cell, " | %.1f %% | %s", 100.0 * static_cast<double>(kept) / (1008.0 * (n - 1)),
                    above == std::string::npos ? "?" : ("+" + r.standard_error.substr(comma + 2, above - comma - 2)).c_str());
      steady_row += cell;
    }
    steady_rows.push_back(steady_row + " |");
    std::error_code error;
    fs::remove_all(folder, error);
  }
  std::printf("\n| sequence | 24 screen files | delta 1 | delta 2 | delta 1, --steady 0 | delta 2, --steady 0 |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const std::string& row : delta_rows) std::printf("%s\n", row.c_str());
  std::printf("\n| sequence | kept, T = 10^9 | drawn error added | kept, T = 10^10 | drawn error added | kept, T = 10^11 | "
              "drawn error added |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& row : steady_rows) std::printf("%s\n", row.c_str());
  std::printf("\nthe split alone, 1,000 frames, up to 20 changes: %.3f s\n", split_seconds());
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool scene_cuts = false;
  int most = usable_processor_count();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--scene-cuts") == 0) {
      scene_cuts = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      most = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: frames_bench [--quick | --scene-cuts] [--threads N]\n");
      return 2;
    }
  }
  std::error_code error;
  // mkdtemp replaces the X's in place, so scratch must be a writable string and holds the real
  // folder name afterwards.
  std::string scratch = (fs::temp_directory_path(error) / "frames-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  // Scene cuts take the whole run: --quick has no effect beside it.
  if (scene_cuts) {
    const int status = scene_cuts_bench(scratch, most);
    fs::remove_all(scratch, error);
    return status;
  }
  std::printf("| sequence | frames | threads | batch, wall | tessera-frames, wall | ratio | batch, processor | "
              "tessera-frames, processor | ratio | peak memory | price of sharing |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<std::string> steady_rows;
  bool failed = false;
  struct Length {
    const char* kind;  // null: every kind
    int frames;
  };
  std::vector<Length> lengths{{nullptr, 8}};
  if (!quick) {
    lengths.push_back({nullptr, 24});
    lengths.push_back({"pan", 100});
  }
  const std::vector<Kind> all_kinds = kinds();
  for (const Length& length : lengths)
    for (std::size_t kind_index = 0; kind_index < all_kinds.size(); ++kind_index) {
      const Kind& kind = all_kinds[kind_index];
      // A length with a name applies to that kind alone, which is how 100 frames are made only for
      // the pan.
      if (length.kind != nullptr && std::strcmp(length.kind, kind.name) != 0) continue;
      const int n = length.frames;
      const std::string folder = scratch + "/" + std::to_string(n) + "-" + std::to_string(kind_index);
      const std::vector<std::string> frames = make_frames(kind, n, folder);
      if (frames.empty()) return 1;
      for (const int threads : {1, most}) {
        // The batch way: tessera on each frame, one after another.
        double batch = 0.0;
        double batch_processor = 0.0;
        for (int k = 0; k < n; ++k) {
          const std::string base = frames[static_cast<std::size_t>(k)].substr(0, frames[static_cast<std::size_t>(k)].size() - 4);
          const Run one = run({TESSERA_BINARY, base, folder + "/p", folder + "/s.bin"}, threads, folder + "/t.err");
          failed = failed || !one.ok;
          batch += one.seconds;
          batch_processor += one.processor_seconds;
        }
        // Starts one process for the whole sequence, where the batch loop above starts n and adds
        // up their times.
        std::vector<std::string> args{TESSERA_FRAMES_BINARY, folder + "/out"};
        args.insert(args.end(), frames.begin(), frames.end());
        const Run shared = run(args, threads, folder + "/f.err");
        failed = failed || !shared.ok;
        std::string price = "";
        // The price comes from a separate run with --compare, so the extra work stays out of the
        // times and the peak memory of the shared run. It is measured only at the highest thread
        // count; other rows leave the cell empty.
        if (threads == most) {
          std::vector<std::string> compare{TESSERA_FRAMES_BINARY, "--compare", folder + "/cmp"};
          compare.insert(compare.end(), frames.begin(), frames.end());
          const Run c = run(compare, threads, folder + "/c.err");
          price = c.ok ? price_of_sharing(c.standard_error) : "failed";
        }
        // Ratios are tessera-frames over batch, so below 1 means that sharing is faster. Peak
        // memory is that of the shared run, turned from KiB into MiB.
        std::printf("| %s | %d | %d | %.2f s | %.2f s | %.3f | %.2f s | %.2f s | %.3f | %.0f MiB | %s |\n", kind.name,
                    n, threads, batch, shared.seconds, shared.seconds / batch, batch_processor,
                    shared.processor_seconds, shared.processor_seconds / batch_processor,
                    shared.peak_kib / 1024.0, price.c_str());
        std::fflush(stdout);
      }
      // Keeps the pan of 100 out of the steady table. The three runs differ only in --steady, and
      // the one without it is the base for the other two.
      if (n <= 24) {
        const auto alone = steady_figures(folder, frames, nullptr, most);
        const auto exact = steady_figures(folder, frames, "0", most);
        const auto loose = steady_figures(folder, frames, NOISE_THRESHOLD, most);
        if (!alone || !exact || !loose) {
          failed = true;
        } else {
          char row[256];
          // Added error is relative to the run without --steady: 203 against 200 prints as +1.50
          // %. The sign is always shown, as the difference can go either way.
          std::snprintf(row, sizeof row, "| %s | %d | %.1f %% | %.1f %% | %+.2f %% | %.1f %% | %+.2f %% |", kind.name,
                        n, 100.0 * alone->changed_share, 100.0 * exact->changed_share,
                        100.0 * (exact->error - alone->error) / alone->error, 100.0 * loose->changed_share,
                        100.0 * (loose->error - alone->error) / alone->error);
          steady_rows.push_back(row);
        }
      }
      fs::remove_all(folder, error);
    }
  std::printf("\n| sequence | frames | cells changed per frame | with --steady 0 | error added | with --steady %s | "
              "error added |\n",
              NOISE_THRESHOLD);
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& row : steady_rows) std::printf("%s\n", row.c_str());
  fs::remove_all(scratch, error);
  return failed ? 1 : 0;
}
