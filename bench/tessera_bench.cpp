// tessera_bench: times the literal colour search against the fast one on a few
// pictures, checks that both reach the same result, times whole conversions on
// 1, 2, 4, 8 and all threads (wall and processor time), and measures the peak
// memory of a whole conversion by the tessera program.
//
// Usage: tessera_bench [--fast-only | --threads-only] [--repeats N] [--kernels] [PICTURE_BASE...]
//
// With no picture given it uses the committed sample and two pictures drawn in
// memory: seeded noise and smooth shapes on a gradient. The table goes to
// standard output in Markdown, so it can be pasted into docs/speed.md as it is.
// Exit status 1 when the searches disagree or a measurement fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "conversion/conversion.h"
#include "conversion/thread_count.h"
#include "image/image.h"
#include "reading/picture_read.h"
#include "reference/colour_search.h"
#include "kernels/fast_kernels.h"
#include "reference/fast_search_in_order.h"
#include "screen/preview.h"
#include "search/fast_search.h"
#include "screen/screen_image.h"

extern char** environ;

namespace {

struct Options {
  bool fast_only = false;
  bool threads_only = false;
  bool list_kernels = false;
  int repeats = 5;
  std::vector<std::string> bases;
};

struct Picture {
  std::string name;
  ImagePtr image;
};

// Everything a search leaves behind that the rest of a run depends on.
struct SearchResult {
  GlobalColours colours{};
  std::vector<std::uint8_t> screen;
  std::vector<std::uint8_t> preview;
  std::string progress;  // the progress lines it printed
  double seconds = 0.0;
};

bool same_result(const SearchResult& a, const SearchResult& b) {
  return a.colours.bck == b.colours.bck && a.colours.brd == b.colours.brd && a.colours.aux == b.colours.aux &&
         a.screen == b.screen && a.preview == b.preview && a.progress == b.progress;
}

constexpr const char* USAGE =
    "usage: tessera_bench [--fast-only | --threads-only] [--repeats N] [--kernels] [PICTURE_BASE...]\n";

void usage() { std::fputs(USAGE, stderr); }

void help() {
  std::fputs(USAGE, stdout);
  std::fputs(
      "\n"
      "Times the plain colour search once and the fast one N times (default 5) on\n"
      "each picture (the sample and two drawn pictures, or the PICTURE_BASEs given),\n"
      "checks that they agree, then times whole conversions on 1, 2, 4, 8 and all\n"
      "the processors this process may use, wall and processor time, checked\n"
      "against the one-thread conversion. Tables go to standard output in Markdown.\n"
      "\n"
      "  --fast-only     skip the plain search\n"
      "  --threads-only  only the table of thread counts\n"
      "  --repeats N     runs of each fast measurement, the fastest kept (1 to 1000)\n"
      "  --kernels       list the kernel sets this build and processor offer, and exit\n"
      "  --help          show this text and exit\n"
      "\n"
      "The program tessera searches on as many threads as TESSERA_THREADS says (a\n"
      "whole number from 1 to 256), or else on every processor it may use; the\n"
      "bench sets the count of each of its own runs itself, and its peak-memory\n"
      "runs of tessera set TESSERA_THREADS. Pin the bench to named cores with\n"
      "taskset: \"all\" is the number of cores it is given.\n"
      "Exit status 1 when results disagree or a measurement fails, 2 for a wrong\n"
      "command line.\n",
      stdout);
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fast-only") {
      options.fast_only = true;
    } else if (arg == "--threads-only") {
      options.threads_only = true;
    } else if (arg == "--kernels") {
      options.list_kernels = true;
    } else if (arg == "--repeats") {
      if (i + 1 >= argc) return std::nullopt;
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1000) return std::nullopt;
      options.repeats = static_cast<int>(n);
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      options.bases.push_back(arg);
    }
  }
  if (options.fast_only && options.threads_only) return std::nullopt;
  return options;
}

// Pixel values from a fixed seed. The engine's output is defined by the
// standard, unlike its distributions, so the picture is the same everywhere.
ImagePtr noise_picture() {
  ImagePtr image = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!image) return nullptr;
  std::mt19937 engine(20240601u);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int i = 0; i < PICTURE_WIDTH * CHANNELS; ++i) image->rows[y][i] = static_cast<unsigned char>(engine() >> 24);
  return image;
}

// A smooth diagonal gradient with a few flat shapes on it: large even areas,
// where cells agree with their neighbours, unlike the noise.
ImagePtr shapes_picture() {
  ImagePtr image = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!image) return nullptr;
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      int r = 255 * x / (PICTURE_WIDTH - 1);
      int g = 255 * y / (PICTURE_HEIGHT - 1);
      int b = 255 - (r + g) / 2;
      const int dx = x - 70;
      const int dy = y - 90;
      if (dx * dx + dy * dy < 45 * 45) r = 230, g = 200, b = 40;  // a disc
      if (x >= 120 && x < 200 && y >= 160 && y < 240) r = 30, g = 60, b = 160;  // a square
      if (y >= 230 && x > 112 - (y - 230) && x < 112 + (y - 230)) r = 250, g = 250, b = 250;  // a triangle
      unsigned char* p = &image->rows[y][x * CHANNELS];
      p[0] = static_cast<unsigned char>(r);
      p[1] = static_cast<unsigned char>(g);
      p[2] = static_cast<unsigned char>(b);
    }
  return image;
}

// Sends standard error to a scratch file for the length of one timed search,
// so the progress lines neither slow the search nor clutter the table, and
// gives back what was printed.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    ok_ = file_ != nullptr && saved_ >= 0 && dup2(fileno(file_), STDERR_FILENO) >= 0;
  }
  ~StderrCapture() { finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  bool ok() const { return ok_; }

  std::string finish() {
    std::string text;
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    if (file_ != nullptr) {
      std::rewind(file_);
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
      std::fclose(file_);
      file_ = nullptr;
    }
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  bool ok_ = false;
};

struct Canvas {
  ScreenImagePtr screen;
  ImagePtr preview;
};

// Fresh and cleared, so that any byte a search fails to draw shows up as a
// difference instead of as leftover memory.
std::optional<Canvas> fresh_canvas() {
  Canvas canvas{screen_image_new(), image_new(SCREEN_WIDTH, SCREEN_HEIGHT, KIND_RGB24)};
  if (!canvas.screen || !canvas.preview) return std::nullopt;
  std::memset(canvas.screen->bytes, 0, sizeof canvas.screen->bytes);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) std::memset(canvas.preview->rows[y], 0, SCREEN_WIDTH * CHANNELS);
  return canvas;
}

void keep_drawing(const Canvas& canvas, SearchResult& result) {
  result.screen.assign(canvas.screen->bytes, canvas.screen->bytes + SCREEN_IMAGE_BYTES);
  result.preview.clear();
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    result.preview.insert(result.preview.end(), canvas.preview->rows[y],
                          canvas.preview->rows[y] + SCREEN_WIDTH * CHANNELS);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<SearchResult> time_literal(const LinearImage& linear) {
  std::optional<Canvas> canvas = fresh_canvas();
  if (!canvas) return std::nullopt;
  SearchResult result;
  StderrCapture capture;
  if (!capture.ok()) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  result.colours = search_global_colours(*canvas->screen, *canvas->preview, linear);
  result.seconds = seconds_since(start);
  result.progress = capture.finish();
  keep_drawing(*canvas, result);
  return result;
}

// One fast search from a fresh start: its preparation of the picture is timed
// with it, as a conversion pays for both.
std::optional<SearchResult> time_fast_once(const LinearImage& linear, const KernelSet& kernels) {
  std::optional<Canvas> canvas = fresh_canvas();
  std::unique_ptr<FastSearch> search = fast_search_new(kernels);
  if (!canvas || !search) return std::nullopt;
  SearchResult result;
  StderrCapture capture;
  if (!capture.ok()) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  fast_search_prepare(*search, linear);
  result.colours = fast_search_global_colours(*search, *canvas->screen);
  draw_preview(*canvas->screen, result.colours, *canvas->preview);
  result.seconds = seconds_since(start);
  result.progress = capture.finish();
  keep_drawing(*canvas, result);
  return result;
}

enum class Check { SAME, MISMATCH, FAILED };

// The fastest of several runs; every run must agree with reference, or with
// the first run when there is no reference yet.
Check time_fast(const LinearImage& linear, const KernelSet& kernels, int repeats, std::optional<SearchResult>& reference,
                double& best_seconds) {
  best_seconds = 0.0;
  for (int i = 0; i < repeats; ++i) {
    std::optional<SearchResult> run = time_fast_once(linear, kernels);
    if (!run) return Check::FAILED;
    if (!reference) reference = run;
    else if (!same_result(*run, *reference)) return Check::MISMATCH;
    best_seconds = i == 0 ? run->seconds : std::min(best_seconds, run->seconds);
  }
  return Check::SAME;
}

// The peak resident memory of tessera converting one picture, from the
// kernel's accounting of the finished child, or nothing when the run fails.
// A child's peak starts from the memory it was forked with, so this must run
// while this process is still small: before any picture is loaded or searched.
std::optional<long> conversion_peak_kib(const std::string& input_base, int threads) {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(error) / "tessera-bench-XXXXXX";
  if (error) return std::nullopt;
  std::string dir_name = dir.string();
  if (mkdtemp(dir_name.data()) == nullptr) return std::nullopt;
  const std::string preview_base = dir_name + "/preview";
  const std::string screen_path = dir_name + "/screen.bin";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = TESSERA_BINARY;
  std::vector<char*> argv = {program.data(), const_cast<char*>(input_base.c_str()),
                             const_cast<char*>(preview_base.c_str()), const_cast<char*>(screen_path.c_str()),
                             nullptr};
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TESSERA_THREADS=", 16) != 0) variables.emplace_back(*e);
  variables.push_back(std::string(THREADS_VARIABLE) + "=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);

  std::optional<long> peak;
  if (spawned == 0) {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::filesystem::exists(screen_path, error))
      peak = usage.ru_maxrss;  // KiB on Linux
  }
  std::filesystem::remove_all(dir_name, error);
  return peak;
}

double processor_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void keep_line(void* context, const char* line) { static_cast<std::string*>(context)->append(line); }

struct ConversionTiming {
  double wall = 0.0;       // the fastest run's
  double processor = 0.0;  // the least of any run
};

// Whole conversions in memory on threads threads, each checked against the
// reference (the first one-thread run: files and progress lines).
Check time_conversion(const Image& picture, int threads, int repeats, std::optional<Conversion>& reference,
                      std::string& reference_lines, ConversionTiming& timing) {
  for (int i = 0; i < repeats; ++i) {
    std::string lines;
    const auto start = std::chrono::steady_clock::now();
    const double processor_start = processor_seconds();
    std::optional<Conversion> run = convert_picture(picture, ProgressSink{keep_line, &lines}, threads);
    const double processor = processor_seconds() - processor_start;
    const double wall = seconds_since(start);
    if (!run) return Check::FAILED;
    if (!reference) {
      reference = std::move(run);
      reference_lines = lines;
    } else {
      bool same = run->screen_file == reference->screen_file && lines == reference_lines;
      for (int y = 0; same && y < PICTURE_HEIGHT; ++y)
        same = std::memcmp(run->preview->rows[y], reference->preview->rows[y],
                           std::size_t{PICTURE_WIDTH} * CHANNELS) == 0;
      if (!same) return Check::MISMATCH;
    }
    timing.wall = i == 0 ? wall : std::min(timing.wall, wall);
    timing.processor = i == 0 ? processor : std::min(timing.processor, processor);
  }
  return Check::SAME;
}

// 1, 2, 4, 8 and every processor there is, without repeats or counts above it.
std::vector<int> thread_counts() {
  const int all = usable_processor_count();
  std::vector<int> counts;
  for (int n : {1, 2, 4, 8})
    if (n < all) counts.push_back(n);
  counts.push_back(all);
  return counts;
}

std::string format_seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", s);
  return text;
}

std::string format_ratio(double numerator, double denominator) {
  if (denominator <= 0.0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", numerator / denominator);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      help();
      return 0;
    }
  const std::optional<Options> parsed = parse_options(argc, argv);
  if (!parsed) {
    usage();
    return 2;
  }
  const Options& options = *parsed;

  const KernelSet& best = best_kernels();
  const KernelSet* avx2 = avx2_kernels();
  if (options.list_kernels) {
    std::printf("%s\n", scalar_kernels().name);
    if (avx2 != nullptr) std::printf("%s\n", avx2->name);
    return 0;
  }
  const std::vector<int> counts = thread_counts();
  std::vector<long> peaks;
  for (int threads : counts) {
    const std::optional<long> peak = conversion_peak_kib(TESSERA_SAMPLE_BASE, threads);
    if (!peak) {
      std::fprintf(stderr, "tessera_bench: the conversion of the sample by %s failed\n", TESSERA_BINARY);
      return 1;
    }
    peaks.push_back(*peak);
  }

  // The scalar set is timed as well when it is not already the one in use.
  const bool time_scalar = &best != &scalar_kernels();

  std::vector<Picture> pictures;
  if (options.bases.empty()) {
    pictures.push_back({"sample", image_load(TESSERA_SAMPLE_BASE)});
    pictures.push_back({"noise (seeded)", noise_picture()});
    pictures.push_back({"shapes on gradient", shapes_picture()});
  } else {
    for (const std::string& base : options.bases) pictures.push_back({base, image_load(base.c_str())});
  }
  for (const Picture& picture : pictures) {
    if (!picture.image || picture.image->width != PICTURE_WIDTH || picture.image->height != PICTURE_HEIGHT ||
        picture.image->kind != KIND_RGB24) {
      std::fprintf(stderr, "tessera_bench: %s: not a readable 224 x 283 P6 picture\n", picture.name.c_str());
      return 1;
    }
  }

  LinearImage linear = linear_image_new();
  if (!linear) return 1;

  if (!options.threads_only) {
    std::printf("| picture | literal s | fast s (min of %d) | ratio | kernels | scalar fast s | scalar ratio |\n",
                options.repeats);
    std::printf("|---|---:|---:|---:|---|---:|---:|\n");
    std::fflush(stdout);
  }

  for (const Picture& picture : pictures) {
    if (options.threads_only) break;
    linearise_image(*picture.image, linear);

    std::optional<SearchResult> reference;
    double literal_seconds = 0.0;
    if (!options.fast_only) {
      std::fprintf(stderr, "tessera_bench: %s: literal search ...\n", picture.name.c_str());
      reference = time_literal(linear);
      if (!reference) {
        std::fprintf(stderr, "tessera_bench: %s: literal search could not run\n", picture.name.c_str());
        return 1;
      }
      literal_seconds = reference->seconds;
    }

    struct Timing {
      const KernelSet* kernels;
      double seconds;
    };
    std::vector<Timing> timings = {{&best, 0.0}};
    if (time_scalar) timings.push_back({&scalar_kernels(), 0.0});
    for (Timing& timing : timings) {
      std::fprintf(stderr, "tessera_bench: %s: fast search, %s kernels, %d runs ...\n", picture.name.c_str(),
                   timing.kernels->name, options.repeats);
      switch (time_fast(linear, *timing.kernels, options.repeats, reference, timing.seconds)) {
        case Check::SAME:
          break;
        case Check::MISMATCH:
          std::printf("MISMATCH: %s: the fast search with %s kernels differs from %s\n", picture.name.c_str(),
                      timing.kernels->name, options.fast_only ? "its first run or the other kernels" : "the literal search");
          return 1;
        case Check::FAILED:
          std::fprintf(stderr, "tessera_bench: %s: fast search could not run\n", picture.name.c_str());
          return 1;
      }
    }

    const std::string literal = options.fast_only ? "-" : format_seconds(literal_seconds);
    const std::string ratio = options.fast_only ? "-" : format_ratio(literal_seconds, timings[0].seconds);
    std::string scalar_fast = "-";
    std::string scalar_ratio = "-";
    if (time_scalar) {
      scalar_fast = format_seconds(timings[1].seconds);
      if (!options.fast_only) scalar_ratio = format_ratio(literal_seconds, timings[1].seconds);
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", picture.name.c_str(), literal.c_str(),
                format_seconds(timings[0].seconds).c_str(), ratio.c_str(), best.name, scalar_fast.c_str(),
                scalar_ratio.c_str());
    std::fflush(stdout);
  }

  if (!options.threads_only) std::printf("\n");
  std::printf("| picture | threads | wall s (min of %d) | processor s | wall speed-up | processor / one thread's |\n",
              options.repeats);
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (const Picture& picture : pictures) {
    std::optional<Conversion> reference;
    std::string reference_lines;
    ConversionTiming one{};
    for (int threads : counts) {
      std::fprintf(stderr, "tessera_bench: %s: whole conversions on %d threads, %d runs ...\n", picture.name.c_str(),
                   threads, options.repeats);
      ConversionTiming timing{};
      switch (time_conversion(*picture.image, threads, options.repeats, reference, reference_lines, timing)) {
        case Check::SAME:
          break;
        case Check::MISMATCH:
          std::printf("MISMATCH: %s: the conversion on %d threads differs from the one on 1\n", picture.name.c_str(),
                      threads);
          return 1;
        case Check::FAILED:
          std::fprintf(stderr, "tessera_bench: %s: the conversion could not run\n", picture.name.c_str());
          return 1;
      }
      if (threads == 1) one = timing;
      std::printf("| %s | %d | %s | %s | %s | %s |\n", picture.name.c_str(), threads,
                  format_seconds(timing.wall).c_str(), format_seconds(timing.processor).c_str(),
                  format_ratio(one.wall, timing.wall).c_str(), format_ratio(timing.processor, one.processor).c_str());
      std::fflush(stdout);
    }
  }

  std::printf("\nPeak memory of a whole conversion of the sample by tessera:");
  for (std::size_t i = 0; i < counts.size(); ++i)
    std::printf("%s %ld KiB on %d thread%s", i == 0 ? "" : ",", peaks[i], counts[i], counts[i] == 1 ? "" : "s");
  std::printf("\n");
  return 0;
}
