/*
 * Carries tessera-frames from its command line to its exit status. The frames' names and the
 * output folder are checked first; then each picture is read into memory and prepared for the
 * shared search, and the identities gathered on the way let the outputs be checked before the
 * search begins. Once the colours are chosen, frames are drawn, side by side when none depends on
 * the one before, but they are told, added to the delta and staged in frame order. A single commit
 * at the end puts the staged files in place.
 */
#include "programs/tessera-frames/frames_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "core/search_line.h"
#include "conversion/thread_count.h"
#include "programs/tessera-frames/delta_expand.h"
#include "sequence/delta_file.h"
#include "sequence/frame_drawing.h"
#include "reading/frame_file.h"
#include "programs/tessera-frames/frame_list.h"
#include "programs/tessera-frames/frames_checks.h"
#include "programs/tessera-frames/frames_messages.h"
#include "programs/tessera-frames/frames_options.h"
#include "sequence/items_on_threads.h"
#include "programs/tessera-frames/frames_progress.h"
#include "sequence/scene_cuts.h"
#include "sequence/shared_search.h"
#include "sequence/sequence_search.h"
#include "sequence/split_search.h"
#include "programs/tessera-frames/staged_outputs.h"
#include "image/image.h"
#include "writing/output_file.h"
#include "screen/screen_file.h"
#include "writing/picture_write.h"

#ifndef TESSERA_VERSION
#error "TESSERA_VERSION must be defined by the build, from the project version"
#endif

namespace {

constexpr const char* PROGRAM = FRAMES_PROGRAM;
constexpr mode_t NEW_FOLDER_MODE = 0777;  // less the umask, as mkdir(1) makes one

// The text names the program twice, so PROGRAM is passed twice. Help goes to standard output,
// while a usage error sends the same text to standard error.
void print_usage(std::FILE* stream) {
  std::fprintf(stream,
               "Usage: %s [--bck N] [--brd N] [--aux N] [--changes K] [--within P]\n"
               "          [--previews] [--compare] [--steady T] [--delta FILE [--delta-format 1]]\n"
               "          [--frames-from FILE [-0]] OUTPUT_DIR FRAME...\n"
               "       %s --expand DELTA OUTPUT_DIR\n"
               "Converts a sequence of 224 x 283 P6 pictures with one set of screen colours,\n"
               "the one whose summed error over all the frames is least, or with colours that\n"
               "change at a few frames, and writes OUTPUT_DIR/NAME.bin for each FRAME (NAME:\n"
               "its file name without the last extension).\n"
               "\n"
               "  --bck N       fix the background colour (0 to 15)\n"
               "  --brd N       fix the border colour (0 to 7)\n"
               "  --aux N       fix the auxiliary colour (0 to 15)\n"
               "  --changes K   let the colours change at most K times, where the summed error\n"
               "                is least\n"
               "  --within P    let them change the fewest times that bring the summed error\n"
               "                within P per cent of the frames' own bests\n"
               "  --previews    also write OUTPUT_DIR/NAME.preview.ppm for each frame\n"
               "  --compare     also tell each frame's own best, and what sharing costs\n"
               "  --steady T    a cell whose picture is within T (in the units of the error\n"
               "                lines) of the picture its drawing was made from keeps it\n"
               "  --delta FILE  also write FILE: each frame's changed cells, for a player\n"
               "  --delta-format 1  write the delta in its first version, for older players\n"
               "  --frames-from FILE  read more frame names from FILE (- for standard input),\n"
               "                one a line, or ended by NUL bytes with -0\n"
               "  --expand DELTA  write the screen files a delta file holds, as\n"
               "                OUTPUT_DIR/0001.bin onwards\n"
               "  --help        show this text and exit\n"
               "  --version     show the version and exit\n"
               "\n"
               "TESSERA_THREADS sets the number of search threads, as for tessera.\n"
               "Exit status: 0 when every file was written whole, 1 for a frame that cannot be\n"
               "read or an output that cannot be written, 2 for a wrong command line.\n",
               PROGRAM, PROGRAM);
}

// Returns the failing exit status, so that a check in run can refuse and return in one statement.
int refuse(const Refusal& r) {
  print_program_failure(FRAMES_PROGRAM, r.file, r.fault);
  return EXIT_FAILED;
}

// "%f" prints six decimals, the form that sum_text imitates for whole sums.
std::string error_text(double total) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", total);
  return text;
}

// Sums are whole numbers; the fixed zeros make them look like error_text's figures, so 1234 is
// shown as 1234.000000 in both kinds of line.
std::string sum_text(SummedTotal sum) { return summed_text(sum) + ".000000"; }

// A frame's outputs, from its drawing to its staging.
struct FrameOutputs {
  ScreenFileBytes screen{};
  // Null unless previews were asked for; stage_frame dereferences it only then.
  ImagePtr preview;
};

// Stages one frame's files, its preview before its screen file.
bool stage_frame(StagedOutputs& staged, const FrameNames& frame, const FrameOutputs& outputs, bool previews) {
  // A preview that cannot be staged ends the frame here, and its screen file is not tried.
  if (previews &&
      !staged_outputs_add(staged, frame.preview_path, [&](OutputFile& file) { image_write(file, *outputs.preview); }))
    return false;
  return staged_outputs_add(staged, frame.screen_path, [&](OutputFile& file) {
    output_file_write(file, outputs.screen.data(), outputs.screen.size());
  });
}

// The frames' names: those on the command line, then those of the list.
std::optional<Refusal> gather_frames(const FramesOptions& options, std::vector<FrameNames>& frames,
                                     FileIdentity& list_identity) {
  // Command-line frames keep their place before the list's, and this order is the sequence's order
  // for the search, the delta and the frame numbers told.
  std::vector<std::string> paths = options.frames;
  if (!options.frames_from.empty()) {
    FrameList list = frame_list_read(options.frames_from, options.null_separated);
    if (!list.fault.empty()) return Refusal{quoted_name(options.frames_from), list.fault};
    // An empty list is an error only when the command line names no frame either.
    if (list.names.empty() && paths.empty()) return Refusal{quoted_name(options.frames_from), "names no frame"};
    // Handed back so that the list file counts as an input that no output may replace. Without a
    // list the caller's value stays as it was.
    list_identity = list.identity;
    paths.insert(paths.end(), list.names.begin(), list.names.end());
  }
  for (const std::string& path : paths) frames.push_back(frame_names_for(options.output_dir, path));
  return std::nullopt;
}

// The search's storage for count frames: the strips in the search's own
// form where they fit, else the compact form, and as many threads as memory
// allows. Null when not even one thread's can be had.
std::unique_ptr<SharedSearch> search_storage(int count, int threads) {
  // May come back with fewer threads than asked for; the search then runs on those it has, and the
  // user is told.
  std::unique_ptr<SharedSearch> search = shared_search_new_fitting(count, threads);
  if (search && static_cast<int>(search->threads.size()) < threads)
    std::fprintf(stderr, "%s: memory for %d of %d search threads only: searching on %d\n", PROGRAM,
                 static_cast<int>(search->threads.size()), threads, static_cast<int>(search->threads.size()));
  return search;
}

// Runs count frames from 0 and the text from 1: a run from 4 to 9 is told as "frames 5 to 10", one
// from 4 to 4 as "frame 5".
std::string run_text(const std::vector<FrameNames>& frames, const SceneRun& run) {
  const std::string& first = frames[static_cast<std::size_t>(run.first)].path;
  const std::string& last = frames[static_cast<std::size_t>(run.last)].path;
  if (run.first == run.last) return "frame " + std::to_string(run.first + 1) + " (" + quoted_name(first) + ")";
  return "frames " + std::to_string(run.first + 1) + " to " + std::to_string(run.last + 1) + " (" + quoted_name(first) +
         " to " + quoted_name(last) + ")";
}

// Passes on just the options that bear on the colours and the drawing; paths and output switches
// stay behind.
SequenceChoices sequence_choices(const FramesOptions& options) {
  SequenceChoices choices;
  choices.fixed = options.fixed;
  choices.changes = options.changes;
  choices.within = options.within;
  choices.compare = options.compare;
  choices.steady = options.steady;
  return choices;
}

// Runs the search with its reports led to the progress display. When the colours may change, it
// also tells the cuts found and then each run of frames with its colours and summed error.
SequenceColours search_sequence(const SequenceChoices& choices, const std::vector<FrameNames>& frames,
                                SharedSearch& search, FramesProgress& progress) {
  // The callbacks hold progress by reference, so they are good only while it lives.
  SequenceSearchTold told;
  told.lines = frames_progress_sink(progress);
  told.settled = [&](int settled, int total) { frames_progress_search(progress, settled, total); };
  told.passed = [&](int passed, int total) { frames_progress_measure(progress, passed, total); };
  SequenceColours outcome = sequence_search(choices, search, told);
  // With one set of colours for the whole sequence there are no cuts or runs to tell.
  if (!outcome.split) return outcome;
  const SplitSearch& split = outcome.split_search;
  const SceneSplit& chosen = outcome.cuts.chosen;
  frames_progress_line(progress, ("scene cuts: " + std::to_string(chosen.changes()) +
                                  (chosen.changes() == 1 ? " change" : " changes") + ", found in " +
                                  std::to_string(split.rounds) + (split.rounds == 1 ? " round" : " rounds") +
                                  " after the first pass (" + std::to_string(split.exact_measures) +
                                  " totals measured again exactly)\n")
                                     .c_str());
  for (const SceneRun& run : chosen.runs) {
    // A run holds an index into the split's list of combinations, not the colours themselves.
    const GlobalColours& c = split.list.combination[run.combination];
    frames_progress_line(progress, (run_text(frames, run) + ": " + colours_text(c) + "; error=" + sum_text(run.sum) + "\n").c_str());
  }
  return outcome;
}

// The order of the steps matters: whatever can be refused from the names comes before memory is
// taken and pictures are read, and whatever needs the files' identities comes before the search.
int run(const FramesOptions& options) {
  std::vector<FrameNames> frames;
  FileIdentity list_identity;
  // Each check returns a refusal or nothing, so the first fault found is the one told.
  if (auto refused = gather_frames(options, frames, list_identity)) return refuse(*refused);
  const int count = static_cast<int>(frames.size());
  if (auto refused = check_frame_names(frames)) return refuse(*refused);
  // Kept until after the search, when a missing folder is made; a run refused before then leaves
  // no empty folder behind.
  bool folder_exists = false;
  if (auto refused = check_output_folder(options.output_dir, folder_exists)) return refuse(*refused);

  const int threads = search_thread_count();
  // Taken before any picture is read, so a sequence too long for memory is refused early.
  std::unique_ptr<SharedSearch> search = search_storage(count, threads);
  LinearImage linear = linear_image_new();
  if (!search || !linear) {
    std::fprintf(stderr, "%s: out of memory for %d frames\n", PROGRAM, count);
    return EXIT_FAILED;
  }
  // Each frame is read once: what is searched is what is drawn, and a pipe
  // serves as a file does.
  std::vector<std::vector<std::uint8_t>> pictures(static_cast<std::size_t>(count));
  // Filled in frame order as the files are read, with the list's identity added last.
  std::vector<FileIdentity> inputs;
  for (int k = 0; k < count; ++k) {
    const FrameNames& frame = frames[static_cast<std::size_t>(k)];
    FrameFile file = frame_file_read(frame.path);
    if (!file.fault.empty()) return refuse({quoted_name(frame.path), file.fault});
    inputs.push_back(file.identity);
    ImagePtr picture = picture_from_rgb(file.rgb.data());
    if (!picture) {
      std::fprintf(stderr, "%s: out of memory for %d frames\n", PROGRAM, count);
      return EXIT_FAILED;
    }
    // linear is one buffer used again for each frame, so the frame must be prepared for the search
    // before the next one overwrites it.
    linearise_image(*picture, linear);
    shared_search_prepare_frame(*search, k, linear);
    // The bytes are moved, not copied, which is why this comes after the picture has been made
    // from them.
    pictures[static_cast<std::size_t>(k)] = std::move(file.rgb);
  }
  // The working buffer is not needed once every frame is prepared, so its memory is given back
  // before the search.
  linear = LinearImage{};
  inputs.push_back(list_identity);
  // Needs the identities gathered while reading, and must pass before the search so that a clash
  // of names does not cost a whole search.
  if (auto refused = check_outputs(options.output_dir, frames, inputs, options.previews, options.delta_path))
    return refuse(*refused);

  // The status line appears only when standard error is a terminal; otherwise the lines are
  // printed alone.
  FramesProgress progress = frames_progress_new(stderr, isatty(fileno(stderr)) == 1);
  const SequenceChoices choices = sequence_choices(options);
  const SequenceColours searched = search_sequence(choices, frames, *search, progress);
  // From here on the frames are drawn from pictures and searched alone.
  search.reset();  // the strips go before the frames are drawn

  // EEXIST is accepted because the folder may have been made by someone else while the search ran.
  if (!folder_exists && mkdir(options.output_dir.c_str(), NEW_FOLDER_MODE) != 0 && errno != EEXIST) {
    frames_progress_clear(progress);
    print_program_failure(FRAMES_PROGRAM, quoted_name(options.output_dir), "cannot create the folder: " + system_text(errno));
    return EXIT_FAILED;
  }
  SummedTotal shared_sum = 0;
  SummedTotal own_sum = 0;
  SummedTotal drawn_sum = 0;
  SummedTotal drawn_anew_sum = 0;
  // Carried from each frame to the next when --steady is given, which is why those frames must be
  // drawn one after another.
  SteadyState steady;
  DeltaFile delta;
  // Every output is written beside its name as its frame is told, and all
  // are put in place at the end, the delta last: a run stopped before then
  // changes no file.
  StagedOutputs staged;
  // Room for one or two files a frame and one for the delta: 100 frames with previews make 201.
  staged_outputs_make_room(static_cast<std::size_t>(count) * (options.previews ? 2 : 1) + 1);
  // With --steady one frame is drawn at a time and gets all the threads. Otherwise the threads are
  // spent on separate frames, one for each.
  const auto work_for = [&](std::size_t at) {
    // Frames drawn side by side search alone on one thread each.
    return sequence_frame_work(choices, searched, static_cast<int>(at), options.steady ? threads : 1);
  };
  // Without steady cells the frames do not depend on each other: they are
  // drawn on the search's threads, and told and written in order after.
  // A few frames for each thread at a time: enough to keep the threads busy,
  // few enough that the drawings held for their turn stay small.
  const int window = options.steady ? 1 : 4 * threads;
  // A slot is filled when its frame is drawn and emptied when its turn comes to be told.
  std::vector<std::optional<FrameDrawing>> drawings(static_cast<std::size_t>(count));
  // The first frame not yet drawn; reaching it starts the next batch.
  int drawn_up_to = 0;
  for (int k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    const FrameNames& frame = frames[at];
    if (options.steady) {
      frames_progress_frame(progress, k + 1, count);
      drawings[at] = frame_draw(pictures[at], work_for(at), &steady);
    } else if (k == drawn_up_to) {
      // With 8 threads the window is 32, so of 50 frames k = 0 draws 0 to 31 and k = 32 draws 32
      // to 49. The turns in between only take a drawing that is ready.
      const int first = k;
      drawn_up_to = std::min(count, k + window);
      // Guards done and the progress display, which has no lock of its own.
      std::mutex told;
      int done = 0;
      // The code below reads the drawings at once and the callback holds locals by reference, so
      // the whole batch must be finished when this call returns.
      items_on_threads(threads, drawn_up_to - first, [&](int, int i) {
        const auto j = static_cast<std::size_t>(first + i);
        // Each item touches only its own slots in drawings and pictures, so this needs no lock.
        drawings[j] = frame_draw(pictures[j], work_for(j), nullptr);
        // The picture is dropped as soon as it is drawn, rather than at the frame's turn.
        pictures[j] = std::vector<std::uint8_t>{};
        const std::lock_guard<std::mutex> lock(told);
        // Frames finish in no fixed order, so the number shown is how many are done, not which
        // one: with first at 32, the third to finish shows 35.
        frames_progress_frame(progress, first + ++done, count);
      });
    }
    std::optional<FrameDrawing> drawn = std::move(drawings[at]);
    // Moving from an optional leaves it engaged, so the slot has to be emptied explicitly.
    drawings[at].reset();
    // The status line is removed first, so that the message does not run into it.
    if (!drawn) {
      frames_progress_clear(progress);
      print_program_failure(FRAMES_PROGRAM, quoted_name(frame.path), "no memory to draw it");
      return EXIT_FAILED;
    }
    // Frees the picture on the --steady path; in a batch it is already empty.
    pictures[at] = std::vector<std::uint8_t>{};
    std::string line = quoted_name(frame.path) + ": error=" + error_text(drawn->total);
    if (options.steady) {
      line += "; drawn error=" + sum_text(drawn->drawn);
      // The first frame has no earlier drawing to keep cells from.
      if (k > 0) line += "; " + std::to_string(drawn->steady_count) + " of 1008 cells kept";
      drawn_sum += drawn->drawn;
      drawn_anew_sum += drawn->drawn_anew;
    }
    // The delta records changes from one frame to the next, so frames must be added in sequence
    // order, whatever order they were drawn in. The first frame begins the file and is then added
    // like the others, but its count of changed cells is not told.
    if (!options.delta_path.empty()) {
      if (k == 0) delta_begin(delta, options.delta_format, static_cast<std::uint32_t>(count), drawn->conversion.screen_file);
      const DeltaRecord record = delta_add_frame(delta, drawn->conversion.screen_file);
      if (k > 0) line += "; " + std::to_string(record.changed) + " cells changed";
    }
    shared_sum += summed_of(drawn->total);
    if (options.compare) {
      // After a split search each frame's own best is already known from the search; otherwise it
      // comes with the drawing.
      const GlobalColours own_colours = searched.split ? sequence_own_colours(searched, k) : drawn->own_colours;
      const SummedTotal own_total = searched.split ? sequence_own_total(searched, k) : summed_of(drawn->own_total);
      own_sum += own_total;
      line += "; alone " + colours_text(own_colours) + "; error=" + sum_text(own_total);
    }
    frames_progress_line(progress, (line + "\n").c_str());
    FrameOutputs frame_outputs;
    // The screen file is copied and the preview moved, so the rest of the drawing can be freed
    // before anything is written.
    frame_outputs.screen = drawn->conversion.screen_file;
    if (options.previews) frame_outputs.preview = std::move(drawn->conversion.preview);
    drawn.reset();
    // Nothing has been committed at this point, so returning leaves the frames staged so far out
    // of their final places.
    if (!stage_frame(staged, frame, frame_outputs, options.previews)) {
      frames_progress_clear(progress);
      return EXIT_FAILED;
    }
  }
  // The totals below are printed directly to the stream, so the status line has to go first.
  frames_progress_clear(progress);
  // Compares the drawn errors with what the same frames would sum to had no cell been kept.
  if (options.steady)
    std::fprintf(stderr, "drawn error over the sequence: %s, %s above every cell drawn anew (error=%s)\n",
                 sum_text(drawn_sum).c_str(), price_text(drawn_sum, drawn_anew_sum).c_str(),
                 sum_text(drawn_anew_sum).c_str());
  if (options.compare) {
    if (searched.split) {
      // Row m is the best split with at most m changes. It can have fewer than m + 1 runs when
      // further changes do not help, so the runs are counted rather than derived from m.
      for (std::size_t m = 0; m < searched.cuts.by_changes.size(); ++m) {
        const SceneSplit& row = searched.cuts.by_changes[m];
        const std::size_t runs = row.runs.size();
        std::fprintf(stderr, "at most %zu %s: %zu %s, error=%s, %s above the frames' own best\n", m,
                     m == 1 ? "change" : "changes", runs, runs == 1 ? "run" : "runs", sum_text(row.sum).c_str(),
                     price_text(row.sum, own_sum).c_str());
      }
      // The closing line uses the sum of the errors of the frames as drawn, where the rows above
      // use the search's sums.
      const SceneSplit& chosen = searched.cuts.chosen;
      std::fprintf(stderr, "%d %s: error=%s, %s above the frames' own best (error=%s)\n",
                   static_cast<int>(chosen.runs.size()), chosen.runs.size() == 1 ? "run" : "runs",
                   sum_text(shared_sum).c_str(), price_text(shared_sum, own_sum).c_str(), sum_text(own_sum).c_str());
    } else {
      // Without a split all frames share one set of colours, so the first frame's stand for the
      // sequence.
      std::fprintf(stderr, "shared %s: error=%s, %s above the frames' own best (error=%s)\n",
                   colours_text(searched.colours[0]).c_str(), sum_text(shared_sum).c_str(),
                   price_text(shared_sum, own_sum).c_str(), sum_text(own_sum).c_str());
    }
  }
  // The delta is complete only after the last frame, so it is staged here, behind all the frames'
  // files.
  if (!options.delta_path.empty() &&
      !staged_outputs_add(staged, options.delta_path,
                          [&](OutputFile& file) { output_file_write(file, delta.bytes.data(), delta.bytes.size()); }))
    return EXIT_FAILED;
  // Success is reported only if the commit puts the files in place; having staged them is not
  // enough.
  return staged_outputs_commit(staged) ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace

// The exit status is returned to the caller rather than passed to exit, so the locals of run are
// destroyed in the normal way.
int run_tessera_frames(int argc, char** argv) {
  const FramesOptions options = parse_frames_options(argc, argv);
  switch (options.action) {
    case FRAMES_HELP:
      print_usage(stdout);
      // Output is buffered, so a full disk or closed pipe may show only at the flush; its result
      // decides the exit status.
      return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FAILED;
    case FRAMES_VERSION:
      std::printf("%s %s\n", PROGRAM, TESSERA_VERSION);
      return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FAILED;
    case FRAMES_USAGE_ERROR:
      // The reason comes before the usage text, and both go to standard error.
      print_program_line(PROGRAM, options.error);
      print_usage(stderr);
      return EXIT_USAGE;
    case FRAMES_EXPAND:
      return expand_delta_run(options);
    case FRAMES_RUN:
      break;
  }
  return run(options);
}
