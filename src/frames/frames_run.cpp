/*
 * Converts a sequence of pictures under one shared set of colours, in two passes over the files.
 * The first pass loads each frame, checks it and hands it to the shared search, which then picks
 * the colours; the second loads each frame again, draws it with those colours and writes its
 * files. Names, folder, pictures and output paths are checked before the search, so a refusal
 * there leaves nothing written. What passes from one frame to the next in the second pass is the
 * previous drawing for --steady and the previous screen file for --delta.
 */
#include "frames/frames_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/conversion.h"
#include "driver/thread_count.h"
#include "frames/frame_names.h"
#include "frames/frames_options.h"
#include "frames/frames_progress.h"
#include "frames/delta_file.h"
#include "frames/shared_search.h"
#include "frames/steady_cells.h"
#include "image/image.h"
#include "output/file_identity.h"
#include "output/output_file.h"
#include "output/same_output.h"
#include "screen/screen_file.h"

#ifndef TESSERA_VERSION
#error "TESSERA_VERSION must be defined by the build, from the project version"
#endif

namespace {

constexpr const char* PROGRAM = "tessera-frames";
constexpr mode_t NEW_FOLDER_MODE = 0777;  // less the umask, as mkdir(1) makes one

void print_usage(std::FILE* stream) {
  std::fprintf(stream,
               "Usage: %s [--bck N] [--brd N] [--aux N] [--previews] [--compare]\n"
               "          [--steady T] [--delta FILE] OUTPUT_DIR FRAME...\n"
               "Converts a sequence of 224 x 283 P6 pictures with one set of screen colours,\n"
               "the one whose summed error over all the frames is least, and writes\n"
               "OUTPUT_DIR/NAME.bin for each FRAME (NAME: its file name without the last\n"
               "extension).\n"
               "\n"
               "  --bck N       fix the background colour (0 to 15)\n"
               "  --brd N       fix the border colour (0 to 7)\n"
               "  --aux N       fix the auxiliary colour (0 to 15)\n"
               "  --previews    also write OUTPUT_DIR/NAME.preview.ppm for each frame\n"
               "  --compare     also search each frame alone, and tell what sharing costs\n"
               "  --steady T    a cell whose picture changed by at most T (in the units of\n"
               "                the error lines) keeps the previous frame's drawing\n"
               "  --delta FILE  also write FILE: each frame's changed cells, for a player\n"
               "  --help        show this text and exit\n"
               "  --version     show the version and exit\n"
               "\n"
               "TESSERA_THREADS sets the number of search threads, as for tessera.\n"
               "Exit status: 0 when every file was written whole, 1 for a frame that cannot be\n"
               "read or an output that cannot be written, 2 for a wrong command line.\n",
               PROGRAM);
}

void print_failure(const std::string& file, const std::string& fault) {
  std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, file.c_str(), fault.c_str());
}

// An error of 0 gets words of its own, since strerror would describe it as a success.
std::string system_text(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// One input with the paths made from its name. preview_base is what image_save takes; preview_path
// is the full name, for the checks and the messages.
struct Frame {
  std::string path;
  std::string name;
  std::string screen_path;
  std::string preview_base;
  std::string preview_path;
};

// What the frames and the folder must be before any work: named apart, and
// no output on an input. Empty when all is well, else the message (file and
// fault).
struct Refusal {
  std::string file;
  std::string fault;
};

// Compares the names without folder and extension, as the outputs are named: "a/f1.ppm" and
// "b/f1.ppm" are both "f1", and the second is refused with a message that names the first. The map
// points into frames, which must not change meanwhile.
std::optional<Refusal> check_names(const std::vector<Frame>& frames) {
  std::map<std::string, const Frame*> by_name;
  for (const Frame& frame : frames) {
    const auto [at, fresh] = by_name.emplace(frame.name, &frame);
    if (!fresh)
      return Refusal{frame.path, "has the name '" + frame.name + "' of " + at->second->path +
                                     ": their screen files would be one"};
  }
  return std::nullopt;
}

// The folder, or the folder it is to be made in (one level is made), must be
// there before any work.
std::optional<Refusal> check_folder(const std::string& folder, bool& exists) {
  struct stat info {};
  exists = stat(folder.c_str(), &info) == 0;
  if (exists && !S_ISDIR(info.st_mode)) return Refusal{folder, "not a folder"};
  if (exists) return std::nullopt;
  // Only a folder that is not there may still be made. Any other error, such as a lack of
  // permission on the way to it, is told now instead of after the search.
  if (errno != ENOENT) return Refusal{folder, "cannot open: " + system_text(errno)};
  // Finds the parent by text: "out/new//" loses its end slashes and gives "out", "new" gives ".",
  // and "/new" gives "/". The loop stops at one character so that "/" itself is not emptied.
  std::string parent = folder;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (stat(parent.c_str(), &info) != 0) return Refusal{folder, "cannot create the folder: " + system_text(errno)};
  if (!S_ISDIR(info.st_mode)) return Refusal{folder, "cannot create the folder: " + system_text(ENOTDIR)};
  return std::nullopt;
}

// Every output against every input and every other output, by what file it
// would write (through links and hard links too).
std::optional<Refusal> check_outputs(const std::vector<Frame>& frames, const std::vector<FileIdentity>& inputs,
                                     bool previews, const std::string& delta_path) {
  // Device and inode together identify a file, so another path or a link to a frame is still
  // recognised as that frame.
  std::set<std::pair<dev_t, ino_t>> input_files;
  for (const FileIdentity& id : inputs)
    if (id.known) input_files.insert({id.device, id.inode});
  // Where each output accepted so far would be written, with its path for the message.
  std::map<OutputPlace, std::string> places;
  const auto check = [&](const std::string& output) -> std::optional<Refusal> {
    const FileIdentity id = file_identity_at(output.c_str());
    if (id.known && input_files.count({id.device, id.inode}) != 0) return Refusal{output, "is one of the frames"};
    const OutputPlace place = output_place_of(output.c_str());
    // A place that cannot be determined has nothing to be compared with, so the output passes here
    // and a real fault shows when it is written.
    if (!place.known) return std::nullopt;
    const auto [at, fresh] = places.emplace(place, output);
    if (!fresh) return Refusal{output, "is the same file as " + at->second};
    return std::nullopt;
  };
  for (const Frame& frame : frames) {
    if (auto refused = check(frame.screen_path)) return refused;
    if (previews)
      if (auto refused = check(frame.preview_path)) return refused;
  }
  // Comes last, so a clash with a screen file or a preview is reported against the delta file's
  // name.
  if (!delta_path.empty())
    if (auto refused = check(delta_path)) return refused;
  return std::nullopt;
}

// Loads frame k, checks it, and hands its working picture to the search.
std::optional<Refusal> take_frame(const Frame& frame, SharedSearch& search, int k, LinearImage& linear,
                                  FileIdentity& identity) {
  // Kept apart from the null picture so that a file that cannot be opened gets the system's
  // reason, and one that opens but does not parse gets a message about its format.
  int open_error = 0;
  ImagePtr picture = image_load_file(frame.path.c_str(), &identity, &open_error);
  if (open_error != 0) return Refusal{frame.path, "cannot open: " + system_text(open_error)};
  if (!picture) return Refusal{frame.path, "not a P6 picture that can be read"};
  if (!is_convertible_picture(*picture))
    return Refusal{frame.path, "a " + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                                   (picture->kind == KIND_RGB24 ? " picture" : " picture that is not RGB") +
                                   ", a frame must be a 224 x 283 P6 picture"};
  // linear is a single buffer that the caller passes in for each frame in turn. The loaded picture
  // is released on return, so the first pass does not hold all the pictures at once.
  linearise_image(*picture, linear);
  shared_search_prepare_frame(search, k, linear);
  return std::nullopt;
}

// One frame's conversion with the colours fixed to those given: its total
// under them, its files, and with compare its own best colours and total
// too, found on the same working picture before it is drawn.
struct FrameResult {
  // Stays false when the picture cannot be loaded again, no longer has the right form, or there is
  // no memory for the steps; the other fields then mean nothing.
  bool ok = false;
  double total = 0.0;
  int kept = 0;  // cells kept from the previous frame
  Conversion conversion;
  GlobalColours own_colours{};
  double own_total = 0.0;
};

// What the next frame may keep of this one: its working picture and its
// drawing.
struct Previous {
  // Both fields are empty before the first frame is drawn, and stay so without --steady.
  LinearImage linear;
  ScreenImagePtr screen;
};

// The settings that are the same for each frame of the second pass.
struct FrameWork {
  GlobalColours colours;
  std::optional<std::uint64_t> steady;
  bool compare;
  ColourChoice fixed;  // for the frame's own search
  int threads;
};

// Loads the picture afresh, since the first pass kept none, and so checks it again: the file may
// have changed during the search. The order is prepare, measure, search alone if asked, find the
// kept cells, then draw.
FrameResult convert_frame(const Frame& frame, const FrameWork& work, Previous& previous) {
  FrameResult result;
  ImagePtr picture = image_load_file(frame.path.c_str());
  if (!picture || !is_convertible_picture(*picture)) return result;
  // Without --compare no search runs here, so one thread is enough.
  std::unique_ptr<ConversionSteps> steps = conversion_steps_new(*picture, work.compare ? work.threads : 1);
  if (!steps) return result;
  const ProgressSink silent{};
  conversion_prepare(*steps, silent);
  // Measured before any cell is kept, so the error reported for a frame does not reflect what
  // --steady changes in its drawing.
  result.total = conversion_measure(*steps, work.colours, SCREEN_ERROR_BOUND).total;
  if (work.compare) {
    // As tessera searches the frame; the drawing below does not depend on
    // what this search leaves in the working storage.
    result.own_colours = parallel_search_winner(*steps->search, silent, work.fixed);
    result.own_total = conversion_measure(*steps, result.own_colours, SCREEN_ERROR_BOUND).total;
  }
  PlacedCells kept{};
  // The first frame has no predecessor and is drawn whole; null pointers then tell
  // conversion_finish that nothing is kept.
  const bool keeping = work.steady && previous.linear && previous.screen;
  if (keeping) result.kept = steady_cells_find(previous.linear, steps->linear, *work.steady, kept);
  conversion_finish(*steps, work.colours, silent, keeping ? &kept : nullptr,
                    keeping ? previous.screen.get() : nullptr);
  // Must follow conversion_finish, which works on these steps and may still read previous.screen,
  // replaced here. The storage is moved, so steps cannot draw again afterwards.
  if (work.steady) {
    previous.linear = std::move(steps->linear);
    previous.screen = std::move(steps->screen);
  }
  result.conversion = std::move(steps->result);
  result.ok = true;
  return result;
}

std::string colours_text(const GlobalColours& c) {
  return "bck=" + std::to_string(c.bck) + ", brd=" + std::to_string(c.brd) + ", aux=" + std::to_string(c.aux);
}

// A total of 1234 gives "1234.000000", the same form that the closing --compare line builds by
// hand.
std::string error_text(double total) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", total);
  return text;
}

// Writes one frame's files; false (with the message printed) when one could
// not be written whole.
bool write_frame(const Frame& frame, const Conversion& conversion, bool previews) {
  if (previews) {
    // The preview goes first, and a failure there ends the function before the screen file is
    // written. A warning is only printed: the file was written, and the frame still counts as
    // done.
    const OutputOutcome preview = image_save(conversion.preview.get(), frame.preview_base.c_str());
    if (!output_written(preview)) {
      print_failure(frame.preview_path, output_failure_text(preview));
      return false;
    }
    const std::string warning = output_warning_text(preview);
    if (!warning.empty()) print_failure(frame.preview_path, warning);
  }
  const OutputOutcome screen = write_screen_bytes(conversion.screen_file, frame.screen_path.c_str());
  if (!output_written(screen)) {
    print_failure(frame.screen_path, output_failure_text(screen));
    return false;
  }
  const std::string warning = output_warning_text(screen);
  if (!warning.empty()) print_failure(frame.screen_path, warning);
  return true;
}

// Carries out the whole conversion and gives the exit status. Each failure prints its message
// before it returns, and once the status line may be showing, it is cleared first so that the
// message starts on an empty line.
int run(const FramesOptions& options) {
  std::vector<Frame> frames;
  for (const std::string& path : options.frames) {
    Frame frame;
    frame.path = path;
    frame.name = frame_name(path);
    frame.screen_path = frame_screen_path(options.output_dir, frame.name);
    frame.preview_base = frame_preview_base(options.output_dir, frame.name);
    // Must match the extension that image_save adds, or check_outputs would examine a different
    // file from the one written.
    frame.preview_path = frame.preview_base + ".ppm";
    frames.push_back(std::move(frame));
  }
  const int count = static_cast<int>(frames.size());
  const auto refuse = [](const Refusal& r) {
    print_failure(r.file, r.fault);
    return FRAMES_EXIT_FAILURE;
  };
  // Needs no file access, so it comes before the folder check and the loading.
  if (auto refused = check_names(frames)) return refuse(*refused);
  bool folder_exists = false;
  if (auto refused = check_folder(options.output_dir, folder_exists)) return refuse(*refused);

  const int threads = search_thread_count();
  std::unique_ptr<SharedSearch> search = shared_search_new(count, threads);
  LinearImage linear = linear_image_new();
  if (!search || !linear) {
    std::fprintf(stderr, "%s: out of memory for %d frames\n", PROGRAM, count);
    return FRAMES_EXIT_FAILURE;
  }
  // The identities are filled in while the frames are loaded, which is why the outputs can be
  // checked against them only after the loop.
  std::vector<FileIdentity> inputs(frames.size());
  for (int k = 0; k < count; ++k)
    if (auto refused = take_frame(frames[static_cast<std::size_t>(k)], *search, k, linear,
                                  inputs[static_cast<std::size_t>(k)]))
      return refuse(*refused);
  // Gives the buffer back before the search, which works on what each frame left in the shared
  // search.
  linear = LinearImage{};
  if (auto refused = check_outputs(frames, inputs, options.previews, options.delta_path)) return refuse(*refused);

  FramesProgress progress = frames_progress_new(stderr, isatty(fileno(stderr)) == 1);
  const GlobalColours winner =
      shared_search_winner(*search, frames_progress_sink(progress), options.fixed,
                           [&](int settled, int total) { frames_progress_search(progress, settled, total); });
  search.reset();  // the strips go before the frames are drawn

  // The folder is made only now, so a refused frame leaves no empty folder behind. EEXIST is
  // passed over because something else may have made it during the search.
  if (!folder_exists && mkdir(options.output_dir.c_str(), NEW_FOLDER_MODE) != 0 && errno != EEXIST) {
    frames_progress_clear(progress);
    print_failure(options.output_dir, "cannot create the folder: " + system_text(errno));
    return FRAMES_EXIT_FAILURE;
  }
  SummedTotal shared_sum = 0;
  SummedTotal own_sum = 0;
  const FrameWork work{winner, options.steady, options.compare, options.fixed, threads};
  Previous previous;
  DeltaFile delta;
  // Holds the bytes of the last screen file for the delta. It is separate from previous, which is
  // filled only with --steady, so either option works without the other.
  ScreenFileBytes previous_screen_file{};
  for (int k = 0; k < count; ++k) {
    const Frame& frame = frames[static_cast<std::size_t>(k)];
    frames_progress_frame(progress, k + 1, count);
    const FrameResult result = convert_frame(frame, work, previous);
    if (!result.ok) {
      frames_progress_clear(progress);
      print_failure(frame.path, "cannot be read again, or no memory to convert it");
      return FRAMES_EXIT_FAILURE;
    }
    std::string line = frame.path + ": error=" + error_text(result.total);
    if (options.steady && k > 0) line += "; " + std::to_string(result.kept) + " of 1008 cells kept";
    if (!options.delta_path.empty()) {
      // The header needs the two register bytes of a drawn screen, so the delta can start only
      // once the first frame is converted. They hold for the later frames too, as all are drawn
      // with the winner's colours.
      if (k == 0) delta_begin(delta, static_cast<std::uint32_t>(count), result.conversion.screen_file);
      const int changed = delta_add_frame(delta, k == 0 ? nullptr : &previous_screen_file, result.conversion.screen_file);
      if (k > 0) line += "; " + std::to_string(changed) + " cells changed";
      previous_screen_file = result.conversion.screen_file;
    }
    shared_sum += summed_of(result.total);
    if (options.compare) {
      own_sum += summed_of(result.own_total);
      line += "; alone " + colours_text(result.own_colours) + "; error=" + error_text(result.own_total);
    }
    // Printed before the files are written, so a frame whose output fails has its error line above
    // the failure message.
    frames_progress_line(progress, (line + "\n").c_str());
    if (!write_frame(frame, result.conversion, options.previews)) {
      frames_progress_clear(progress);
      return FRAMES_EXIT_FAILURE;
    }
  }
  frames_progress_clear(progress);
  // The delta is gathered in memory and written after the last frame, so a run that stops at a
  // frame does not touch FILE.
  if (!options.delta_path.empty()) {
    OutputFile file;
    if (output_file_open(file, options.delta_path.c_str())) {
      output_file_write(file, delta.bytes.data(), delta.bytes.size());
      output_file_finish(file);
    }
    // One test serves a failed open as well as a failed write or finish, since each leaves its
    // result in file.outcome.
    if (!output_written(file.outcome)) {
      print_failure(options.delta_path, output_failure_text(file.outcome));
      return FRAMES_EXIT_FAILURE;
    }
    const std::string warning = output_warning_text(file.outcome);
    if (!warning.empty()) print_failure(options.delta_path, warning);
  }
  if (options.compare) {
    // The price of sharing: how far the shared colours' sum lies above the
    // sum of every frame's own best, in hundredths of a per cent, exactly.
    const SummedTotal above = shared_sum - own_sum;
    // Adding half of own_sum rounds to the nearest hundredth. With sums of 10150 and 10000, above
    // is 150, and (1500000 + 5000) / 10000 gives 150, shown as 1.50%. A sum of 0 would divide by
    // zero, so it counts as no cost.
    const SummedTotal hundredths = own_sum > 0 ? (above * 10000 + own_sum / 2) / own_sum : 0;
    // The remainder is padded to two digits: 105 hundredths must read 1.05, not 1.5.
    std::fprintf(stderr, "shared %s: error=%s.000000, %s.%02d%% above the frames' own best (error=%s.000000)\n",
                 colours_text(winner).c_str(), summed_text(shared_sum).c_str(),
                 summed_text(hundredths / 100).c_str(), static_cast<int>(hundredths % 100),
                 summed_text(own_sum).c_str());
  }
  return FRAMES_EXIT_SUCCESS;
}

}  // namespace

// The last stop for exceptions: the function is noexcept, so one that got past these handlers
// would end the process without an exit status of its own.
int run_tessera_frames(int argc, char** argv) noexcept try {
  const FramesOptions options = parse_frames_options(argc, argv);
  switch (options.action) {
    case FRAMES_HELP:
      print_usage(stdout);
      // Output to stdout is buffered, so a full disk may show only at the flush; its result
      // decides the exit status.
      return std::fflush(stdout) == 0 ? FRAMES_EXIT_SUCCESS : FRAMES_EXIT_FAILURE;
    case FRAMES_VERSION:
      std::printf("%s %s\n", PROGRAM, TESSERA_VERSION);
      return std::fflush(stdout) == 0 ? FRAMES_EXIT_SUCCESS : FRAMES_EXIT_FAILURE;
    case FRAMES_USAGE_ERROR:
      std::fprintf(stderr, "%s: %s\n", PROGRAM, options.error.c_str());
      // After a wrong command line the usage goes to stderr, which keeps stdout empty for whatever
      // reads it.
      print_usage(stderr);
      return FRAMES_EXIT_USAGE;
    case FRAMES_RUN:
      break;
  }
  return run(options);
} catch (const std::bad_alloc&) {
  std::fprintf(stderr, "%s: out of memory\n", PROGRAM);
  return FRAMES_EXIT_FAILURE;
} catch (...) {
  std::fprintf(stderr, "%s: unexpected failure\n", PROGRAM);
  return FRAMES_EXIT_FAILURE;
}
