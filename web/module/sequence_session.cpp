// A sequence of frames converted as tessera-frames converts it, in the
// module: the frames taken in one by one from the input buffer, the colours
// settled by the program's own search (sequence/sequence_search.h), every
// frame drawn with the program's own frame drawing, steady cells included,
// and the delta file made as the program makes it, so that the page's files
// are the program's byte for byte.
//
// In the module built with threads the work runs on a thread of its own,
// which starts the search's, and the page's thread looks at it from time to
// time; in the module without, it runs within the call, and the page's
// script is told of its progress as it goes (Module.onSequenceTick). Either
// way the lines and the counts wait here until the script takes them.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "colour/linear_image.h"
#include "core/search_line.h"
#include "image/image.h"
#include "kernels/compact_strips.h"
#include "kernels/fast_kernels.h"
#include "screen/preview.h"
#include "screen/screen_file_read.h"
#include "screen/screen_raster.h"
#include "search/fast_search.h"
#include "search_session.h"
#include "sequence/delta_file.h"
#include "sequence/frame_drawing.h"
#include "sequence/items_on_threads.h"
#include "sequence/sequence_search.h"

#ifdef __EMSCRIPTEN_PTHREADS__
#include <thread>
#endif

namespace {

// Where the work stands, as the script reads it.
enum SequencePhase : int {
  PHASE_IDLE = 0,
  PHASE_SEARCHING = 1,  // combinations settled of how many
  PHASE_PASSING = 2,    // the split's first pass: frames measured of how many
  PHASE_DRAWING = 3,    // frames drawn of how many
  PHASE_DONE = 4,
  PHASE_FAILED = 5,     // memory ran out while drawing
  PHASE_STOPPED = 6,
};

// The most memory the module may grow to, less room for everything but the
// frames (the script, a conversion, the view): what the frames may take.
constexpr std::size_t MODULE_MEMORY = std::size_t{2} << 30;
constexpr std::size_t ROOM_FOR_THE_REST = std::size_t{160} << 20;

struct FrameResult {
  ScreenFileBytes screen{};
  GlobalColours colours{};
  double total = 0.0;
  SummedTotal drawn = 0;
  SummedTotal drawn_anew = 0;
  int kept = 0;
  int changed = 0;
  GlobalColours own_colours{};
  SummedTotal own_total = 0;
};

struct SequenceState {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::unique_ptr<SharedSearch> search;
  int threads = 1;
  SequenceChoices choices;
  bool price_only = false;  // the search alone, for its table of prices
  SequenceColours searched;
  std::vector<FrameResult> frames;
  DeltaFile delta;
  std::string summary;
  SteadyState steady;  // while frames are drawn in turn

  // The last combination measured for the script (search workers'
  // shared search), and the choices of the one it drives.
  SharedOutcome measured{SUM_UNBOUNDED, false};

  // Scene cuts driven by the script: the coordinator's split, its first
  // pass filled in frame by frame; and a search worker's passes, each
  // frame's column handed over through pass_values and pass_exact.
  SplitSearch split;
  ColourChoice pass_allowed{};
  bool pass_ready = false;
  std::vector<double> pass_values;
  std::vector<std::uint8_t> pass_exact;
  double pass_own_total = 0.0;
  int pass_own_combination = 0;

  std::atomic<int> phase{PHASE_IDLE};
  std::atomic<int> done{0};
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};

  std::mutex lines_mutex;
  std::string lines;  // made and not yet taken
  std::string taken;  // the last lines handed over, kept until the next take

#ifdef __EMSCRIPTEN_PTHREADS__
  std::thread runner;
#endif

  // The last frame drawn for the page: its preview and its view.
  std::vector<std::uint8_t> preview;
  std::vector<std::uint8_t> view;
  int view_width = 0;
  int view_height = 0;
};

SequenceState state;

#ifndef __EMSCRIPTEN_PTHREADS__
EM_JS(void, tell_sequence_tick, (), { if (Module["onSequenceTick"]) Module["onSequenceTick"](); });
#endif

// The script looks in when it may: on its own time where the work has a
// thread, at each step where the work holds the script's thread.
void tick() noexcept {
#ifndef __EMSCRIPTEN_PTHREADS__
  tell_sequence_tick();
#endif
}

void keep_line(void*, const char* line) {
  {
    const std::lock_guard<std::mutex> lock(state.lines_mutex);
    state.lines += line;
  }
  tick();
}

void tell(int phase, int done, int count) noexcept {
  state.count.store(count, std::memory_order_relaxed);
  state.done.store(done, std::memory_order_relaxed);
  state.phase.store(phase, std::memory_order_release);
  tick();
}

std::string sum_text(SummedTotal sum) { return summed_text(sum) + ".000000"; }

std::string error_text(double total) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", total);
  return text;
}

std::string colours_json(const GlobalColours& c) {
  return "{\"bck\":" + std::to_string(c.bck) + ",\"brd\":" + std::to_string(c.brd) + ",\"aux\":" +
         std::to_string(c.aux) + "}";
}

// The runs of one set of colours each, as JSON.
std::string runs_json(const std::vector<SceneRun>& runs, const std::vector<GlobalColours>& colours) {
  std::string json = "[";
  for (std::size_t r = 0; r < runs.size(); ++r)
    json += std::string(r > 0 ? "," : "") + "{\"first\":" + std::to_string(runs[r].first) + ",\"last\":" +
            std::to_string(runs[r].last) + ",\"colours\":" +
            colours_json(colours[static_cast<std::size_t>(runs[r].first)]) + ",\"error\":\"" + sum_text(runs[r].sum) +
            "\"}";
  return json + "]";
}

// The table of price against the number of changes, as JSON.
std::string by_changes_json(const std::vector<SceneSplit>& rows, SummedTotal own_sum) {
  std::string json = "[";
  for (std::size_t m = 0; m < rows.size(); ++m)
    json += std::string(m > 0 ? "," : "") + "{\"changes\":" + std::to_string(m) + ",\"runs\":" +
            std::to_string(rows[m].runs.size()) + ",\"error\":\"" + sum_text(rows[m].sum) + "\",\"price\":\"" +
            price_text(rows[m].sum, own_sum) + "\"}";
  return json + "]";
}

// What the page tells of the sequence, as JSON: the numbers in the program's
// own words (sums as whole numbers in text, since they pass 2^53).
std::string summary_json() {
  const SequenceColours& searched = state.searched;
  const int count = static_cast<int>(state.frames.size());
  std::string json = "{\"split\":" + std::string(searched.split ? "true" : "false");
  if (searched.split) {
    const SplitSearch& split = searched.split_search;
    json += ",\"rounds\":" + std::to_string(split.rounds) + ",\"exactMeasures\":" + std::to_string(split.exact_measures);
  }
  SummedTotal shared_sum = 0, own_sum = 0, drawn_sum = 0, drawn_anew_sum = 0;
  for (const FrameResult& f : state.frames) {
    shared_sum += summed_of(f.total);
    own_sum += f.own_total;
    drawn_sum += f.drawn;
    drawn_anew_sum += f.drawn_anew;
  }
  // The runs of one set of colours: the split's, or the whole sequence.
  std::vector<SceneRun> runs = searched.cuts.chosen.runs;
  if (!searched.split) runs = {SceneRun{0, count - 1, 0, shared_sum}};
  json += ",\"runs\":" + runs_json(runs, searched.colours) + ",\"frames\":[";
  for (int k = 0; k < count; ++k) {
    const FrameResult& f = state.frames[static_cast<std::size_t>(k)];
    json += std::string(k > 0 ? "," : "") + "{\"error\":\"" + error_text(f.total) + "\",\"drawnError\":\"" +
            sum_text(f.drawn) + "\",\"kept\":" + std::to_string(f.kept) + ",\"changed\":" + std::to_string(f.changed);
    if (state.choices.compare)
      json += ",\"own\":" + colours_json(f.own_colours) + ",\"ownError\":\"" + sum_text(f.own_total) + "\"";
    json += "}";
  }
  json += "],\"error\":\"" + sum_text(shared_sum) + "\"";
  if (state.choices.compare) {
    json += ",\"ownError\":\"" + sum_text(own_sum) + "\",\"price\":\"" + price_text(shared_sum, own_sum) + "\"";
    json += ",\"byChanges\":" + by_changes_json(searched.cuts.by_changes, own_sum);
  }
  if (state.choices.steady)
    json += ",\"drawnError\":\"" + sum_text(drawn_sum) + "\",\"drawnAnewError\":\"" + sum_text(drawn_anew_sum) +
            "\",\"steadyPrice\":\"" + price_text(drawn_sum, drawn_anew_sum) + "\"";
  return json + "}";
}

// What a search alone tells, before any frame is drawn: the price of each
// number of changes up to the one asked, against the frames' own bests, and
// the runs of the split chosen.
std::string price_json() {
  const SequenceColours& searched = state.searched;
  const int count = static_cast<int>(state.pictures.size());
  SummedTotal own_sum = 0;
  for (int k = 0; k < count; ++k) own_sum += sequence_own_total(searched, k);
  const SplitSearch& split = searched.split_search;
  return "{\"priceOnly\":true,\"split\":true,\"rounds\":" + std::to_string(split.rounds) +
         ",\"exactMeasures\":" + std::to_string(split.exact_measures) + ",\"ownError\":\"" + sum_text(own_sum) +
         "\",\"runs\":" + runs_json(searched.cuts.chosen.runs, searched.colours) +
         ",\"byChanges\":" + by_changes_json(searched.cuts.by_changes, own_sum) + "}";
}

bool stopped() noexcept { return state.stop.load(std::memory_order_relaxed); }

// Frame k's drawing kept as the page needs it; false when memory ran out.
bool keep_frame(int k, std::optional<FrameDrawing>& drawn) noexcept {
  if (!drawn) return false;
  FrameResult& f = state.frames[static_cast<std::size_t>(k)];
  f.screen = drawn->conversion.screen_file;
  f.colours = drawn->conversion.colours;
  f.total = drawn->total;
  f.drawn = drawn->drawn;
  f.drawn_anew = drawn->drawn_anew;
  f.kept = drawn->steady_count;
  if (state.choices.compare) {
    f.own_colours = state.searched.split ? sequence_own_colours(state.searched, k) : drawn->own_colours;
    f.own_total = state.searched.split ? sequence_own_total(state.searched, k) : summed_of(drawn->own_total);
  }
  drawn.reset();
  state.pictures[static_cast<std::size_t>(k)] = std::vector<std::uint8_t>{};
  return true;
}

// Readies the frames to be drawn once the colours are settled: the strips
// go first.
void begin_drawing() {
  state.search.reset();
  state.frames.assign(state.pictures.size(), FrameResult{});
  state.steady = SteadyState{};
  tell(PHASE_DRAWING, 0, static_cast<int>(state.pictures.size()));
}

// Draws frame k, in turn where cells are steady (each keeps cells of the
// one before); false when memory ran out.
bool draw_frame(int k, int threads) noexcept {
  std::optional<FrameDrawing> drawn =
      frame_draw(state.pictures[static_cast<std::size_t>(k)], sequence_frame_work(state.choices, state.searched, k, threads),
                 state.choices.steady ? &state.steady : nullptr);
  return keep_frame(k, drawn);
}

// The delta, in the frames' order, and the summary: the sequence is done.
void close_sequence() {
  const int count = static_cast<int>(state.frames.size());
  state.delta = DeltaFile{};
  for (int k = 0; k < count; ++k) {
    FrameResult& f = state.frames[static_cast<std::size_t>(k)];
    if (k == 0) delta_begin(state.delta, 2, static_cast<std::uint32_t>(count), f.screen);
    f.changed = delta_add_frame(state.delta, f.screen).changed;
  }
  state.summary = summary_json();
  state.pictures.clear();
  state.steady = SteadyState{};
  tell(PHASE_DONE, count, count);
}

// The search, then every frame drawn, then the delta: the program's run
// without its files.
void run_sequence() noexcept try {
  const int count = static_cast<int>(state.pictures.size());
  SequenceSearchTold told;
  told.lines = ProgressSink{keep_line, nullptr};
  told.settled = [](int settled, int total) { tell(PHASE_SEARCHING, settled, total); };
  told.passed = [](int passed, int total) { tell(PHASE_PASSING, passed, total); };
  tell(sequence_splits(state.choices) ? PHASE_PASSING : PHASE_SEARCHING, 0, count);
  state.searched = sequence_search(state.choices, *state.search, told);
  if (stopped()) {
    tell(PHASE_STOPPED, 0, 0);
    return;
  }
  if (state.price_only) {
    // The frames stay in for the conversion that may follow.
    state.summary = price_json();
    tell(PHASE_DONE, count, count);
    return;
  }
  begin_drawing();
  bool whole = true;
  if (state.choices.steady) {
    // Each frame on every thread, one after another.
    for (int k = 0; k < count && whole && !stopped(); ++k) {
      whole = draw_frame(k, state.threads);
      tell(PHASE_DRAWING, k + 1, count);
    }
  } else {
    std::mutex kept;
    std::atomic<int> drawn_count{0};
    std::atomic<bool> failed{false};
    items_on_threads(state.threads, count, [&](int, int k) {
      if (stopped() || failed.load()) return;
      std::optional<FrameDrawing> drawn =
          frame_draw(state.pictures[static_cast<std::size_t>(k)],
                     sequence_frame_work(state.choices, state.searched, k, 1), nullptr);
      const std::lock_guard<std::mutex> lock(kept);
      if (!keep_frame(k, drawn)) failed.store(true);
      tell(PHASE_DRAWING, ++drawn_count, count);
    });
    whole = !failed.load();
  }
  if (stopped()) {
    tell(PHASE_STOPPED, 0, 0);
    return;
  }
  if (!whole) {
    tell(PHASE_FAILED, 0, 0);
    return;
  }
  close_sequence();
} catch (...) {
  tell(PHASE_FAILED, 0, 0);
}

void end_runner() noexcept {
#ifdef __EMSCRIPTEN_PTHREADS__
  if (state.runner.joinable()) state.runner.join();
#endif
}

// The choices of a conversion of every frame taken in: false where one is
// out of range or a frame is missing.
bool take_choices(int bck, int brd, int aux, int changes, double within, int compare, double steady) noexcept {
  const ColourChoice fixed{bck, brd, aux};
  if (!state.search || !colour_choice_valid(fixed)) return false;
  for (const auto& picture : state.pictures)
    if (picture.empty()) return false;
  SequenceChoices& choices = state.choices;
  choices = SequenceChoices{};
  choices.fixed = fixed;
  if (changes >= 0) choices.changes = changes;
  if (within >= 0) choices.within = static_cast<std::uint64_t>(within);
  choices.compare = compare != 0;
  if (steady >= 0) choices.steady = static_cast<std::uint64_t>(steady);
  state.price_only = false;
  {
    const std::lock_guard<std::mutex> lock(state.lines_mutex);
    state.lines.clear();
  }
  state.search->stop.store(false);
  state.stop.store(false);
  return true;
}

// A sum passed to the script as two doubles, each exact: the bits above 48
// and the 48 below; an unbounded sum as -1.
constexpr int LOW_BITS = 48;
double sum_high(SummedTotal sum) noexcept { return sum >= SUM_UNBOUNDED ? -1.0 : static_cast<double>(sum >> LOW_BITS); }
double sum_low(SummedTotal sum) noexcept {
  return sum >= SUM_UNBOUNDED ? 0.0 : static_cast<double>(sum & ((static_cast<SummedTotal>(1) << LOW_BITS) - 1));
}
SummedTotal sum_of(double high, double low) noexcept {
  if (high < 0) return SUM_UNBOUNDED;
  return (static_cast<SummedTotal>(high) << LOW_BITS) + static_cast<SummedTotal>(low);
}

SummedLedger& ledger() noexcept { return *state.search->ledger; }

const ProgressSink sequence_sink{keep_line, nullptr};

// The bytes a frame takes while the sequence is searched, in the compact
// form that a long sequence is kept in, on threads threads.
std::size_t frame_cost(int threads) noexcept {
  return sizeof(FastSearch) + sizeof(CompactStrips) + PICTURE_BYTES + sizeof(FrameResult) +
         static_cast<std::size_t>(threads) * (sizeof(FastSearch) + sizeof(CellMemos));
}

const ScreenFileBytes* frame_screen(int k) noexcept {
  if (state.phase.load() != PHASE_DONE || k < 0 || k >= static_cast<int>(state.frames.size())) return nullptr;
  return &state.frames[static_cast<std::size_t>(k)].screen;
}

// The run on the runner thread where there are threads, else within the
// call; a failure to start one is the run's failure.
void start_run() noexcept {
#ifdef __EMSCRIPTEN_PTHREADS__
  try {
    state.runner = std::thread(run_sequence);
  } catch (...) {
    tell(PHASE_FAILED, 0, 0);
  }
#else
  run_sequence();
#endif
}
void end_run() noexcept {
  state.stop.store(true);
  if (state.search) state.search->stop.store(true);
  end_runner();
}


}  // namespace

extern "C" {

// How many frames the module could hold for a search on threads threads.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_most_frames(int threads) {
  return static_cast<int>((MODULE_MEMORY - ROOM_FOR_THE_REST) / frame_cost(threads < 1 ? 1 : threads));
}

// Readies the module for count frames searched on threads threads, and
// obtains the search's storage (compact: the frames' strips in the compact
// form, as a search worker keeps them, else the full form where it fits): 1,
// or 0 when the memory cannot be had (the earlier sequence is gone either
// way).
EMSCRIPTEN_KEEPALIVE int tessera_sequence_open(int count, int threads, int compact) {
  state.stop.store(true);
  end_runner();
  state.stop.store(false);
  state.search.reset();
  state.pictures.clear();
  state.frames.clear();
  state.delta = DeltaFile{};
  state.summary.clear();
  state.steady = SteadyState{};
  state.phase.store(PHASE_IDLE);
  if (count < 1) return 0;
  state.search = compact != 0 ? shared_search_new(count, threads, StripForm::compact) : shared_search_new_fitting(count, threads);
  if (!state.search) return 0;
  state.threads = static_cast<int>(state.search->threads.size());
  try {
    state.pictures.resize(static_cast<std::size_t>(count));
  } catch (...) {
    state.search.reset();
    return 0;
  }
  return 1;
}

// The search's threads: fewer than asked for where memory ran out.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_threads() { return state.threads; }

// Takes the picture in the input buffer as frame k: 1, or 0 when memory
// ran out.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_add(int k) {
  if (!state.search || k < 0 || k >= static_cast<int>(state.pictures.size())) return 0;
  try {
    const std::uint8_t* input = session_input();
    state.pictures[static_cast<std::size_t>(k)].assign(input, input + PICTURE_BYTES);
  } catch (...) {
    return 0;
  }
  ImagePtr picture = picture_from_rgb(session_input());
  LinearImage linear = linear_image_new();
  if (!picture || !linear) return 0;
  linearise_image(*picture, linear);
  shared_search_prepare_frame(*state.search, k, linear);
  return 1;
}

// Starts the sequence's conversion once every frame is in: colours fixed
// (-1 for those the search chooses), at most changes changes (-1: one set),
// within a price in millionths of a per cent (-1: none), compare (the
// frames' own bests too), steady (the threshold, -1 for none). 0 for a
// choice out of range; where the module has no threads, the whole
// conversion is done when it returns.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_start(int bck, int brd, int aux, int changes, double within, int compare,
                                                double steady) {
  // A run still going from before ends first: a new one replaces its work.
  end_run();
  if (!take_choices(bck, brd, aux, changes, within, compare, steady)) return 0;
  start_run();
  return 1;
}

// The search alone, for the price of each number of changes from none to
// changes (at least 1), before any frame is drawn: the summary then holds
// the table, and the frames stay in for a conversion.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_price(int bck, int brd, int aux, int changes) {
  end_run();
  if (changes < 1 || !take_choices(bck, brd, aux, changes, -1, 1, -1)) return 0;
  state.price_only = true;
  start_run();
  return 1;
}

EMSCRIPTEN_KEEPALIVE int tessera_sequence_phase() {
  const int phase = state.phase.load(std::memory_order_acquire);
  if (phase >= PHASE_DONE) end_runner();
  return phase;
}
EMSCRIPTEN_KEEPALIVE int tessera_sequence_done() { return state.done.load(std::memory_order_relaxed); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_count() { return state.count.load(std::memory_order_relaxed); }

// The lines made since the last take, as one string; valid until the next.
EMSCRIPTEN_KEEPALIVE const char* tessera_sequence_take_lines() {
  const std::lock_guard<std::mutex> lock(state.lines_mutex);
  state.taken.swap(state.lines);
  state.lines.clear();
  return state.taken.c_str();
}

// The page's Stop: the search and the drawing end before their next step.
EMSCRIPTEN_KEEPALIVE void tessera_sequence_stop() {
  state.stop.store(true);
  if (state.search) state.search->stop.store(true);
}

EMSCRIPTEN_KEEPALIVE const char* tessera_sequence_summary() { return state.summary.c_str(); }

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_sequence_screen_file(int k) {
  const ScreenFileBytes* screen = frame_screen(k);
  return screen ? screen->data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_sequence_delta() { return state.delta.bytes.data(); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_delta_bytes() { return static_cast<int>(state.delta.bytes.size()); }

// Frame k's preview, PICTURE_BYTES bytes as the preview file holds them,
// drawn from its screen file; null when there is none or memory ran out.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_sequence_preview(int k) {
  const ScreenFileBytes* screen = frame_screen(k);
  if (!screen) return nullptr;
  ScreenFileRead read = screen_file_parse(screen->data(), screen->size());
  ImagePtr preview = image_new(PICTURE_WIDTH, PICTURE_HEIGHT, KIND_RGB24);
  if (!read.screen || !preview) return nullptr;
  draw_preview(*read.screen, GlobalColours{read.bck, read.brd, read.aux}, *preview);
  try {
    state.preview.resize(PICTURE_BYTES);
  } catch (...) {
    return nullptr;
  }
  const std::size_t row_bytes = std::size_t{PICTURE_WIDTH} * CHANNELS;
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    std::copy(preview->rows[y], preview->rows[y] + row_bytes, state.preview.data() + row_bytes * y);
  return state.preview.data();
}

// Frame k as tessera-view --scale scale --border border draws it: 1 when it
// is in tessera_sequence_view_rgb, 0 for a size out of range or no memory.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_render_view(int k, int scale, int border) {
  constexpr int MOST_SCALE = 16;
  constexpr int MOST_BORDER = 64;
  const ScreenFileBytes* screen = frame_screen(k);
  if (!screen || scale < 1 || scale > MOST_SCALE || border < 0 || border > MOST_BORDER) return 0;
  ScreenFileRead read = screen_file_parse(screen->data(), screen->size());
  if (!read.screen) return 0;
  try {
    const ScreenRaster raster = render_screen(*read.screen, GlobalColours{read.bck, read.brd, read.aux}, border);
    const int width = scaled_size(raster.width, scale);
    const int height = scaled_size(raster.height, scale);
    const std::size_t row_bytes = std::size_t{CHANNELS} * width;
    state.view.resize(row_bytes * height);
    for (int y = 0; y < height; ++y) scaled_row(raster, scale, y, state.view.data() + row_bytes * y);
    state.view_width = width;
    state.view_height = height;
  } catch (...) {
    return 0;
  }
  return 1;
}
// The shared search driven by the script, for search workers: the ledger
// opened over the combinations the choices allow (a shared set of colours
// only; 0 for choices out of range), then each combination claimed, skipped
// or sent out with its bound, its sum recorded, in the one-thread loop's
// order, as the coordinator does for a picture. Sums go to and from the
// script as their two parts (sum_high, sum_low).
EMSCRIPTEN_KEEPALIVE int tessera_sequence_ledger_start(int bck, int brd, int aux, int compare, double steady) {
  if (!take_choices(bck, brd, aux, -1, -1, compare, steady)) return 0;
  search_ledger_start(ledger(), state.choices.fixed);
  tell(PHASE_SEARCHING, 0, search_ledger_count(ledger()));
  return search_ledger_count(ledger());
}
EMSCRIPTEN_KEEPALIVE int tessera_sequence_claim() { return search_ledger_claim(ledger()); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_may_skip(int i) { return search_ledger_may_skip(ledger(), i) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void tessera_sequence_skip(int i) { search_ledger_skip(ledger(), i, sequence_sink); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_bck_of(int i) { return search_ledger_combination(ledger(), i).bck; }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_brd_of(int i) { return search_ledger_combination(ledger(), i).brd; }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_aux_of(int i) { return search_ledger_combination(ledger(), i).aux; }
EMSCRIPTEN_KEEPALIVE double tessera_sequence_bound_high(int i) { return sum_high(search_ledger_bound(ledger(), i)); }
EMSCRIPTEN_KEEPALIVE double tessera_sequence_bound_low(int i) { return sum_low(search_ledger_bound(ledger(), i)); }
EMSCRIPTEN_KEEPALIVE void tessera_sequence_record(int i, double high, double low, int ties) {
  search_ledger_record(ledger(), i, sum_of(high, low), ties != 0, sequence_sink);
  tell(PHASE_SEARCHING, ledger().merged, search_ledger_count(ledger()));
}
EMSCRIPTEN_KEEPALIVE int tessera_sequence_ledger_done() { return search_ledger_done(ledger()) ? 1 : 0; }

// Measures one combination over every frame taken in, under the bound
// (high, low): a search worker's part, or the coordinator's own where no
// worker is ready. The outcome is read by the three below.
EMSCRIPTEN_KEEPALIVE void tessera_sequence_measure(int bck, int brd, int aux, double high, double low) {
  state.measured = shared_search_measure(state.search->threads[0], GlobalColours{bck, brd, aux}, sum_of(high, low));
}
EMSCRIPTEN_KEEPALIVE double tessera_sequence_measured_high() { return sum_high(state.measured.total); }
EMSCRIPTEN_KEEPALIVE double tessera_sequence_measured_low() { return sum_low(state.measured.total); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_measured_ties() { return state.measured.brd_aux_ties ? 1 : 0; }

namespace {

// The split opened over the frames and the combinations allowed, with room
// for one frame's column; false where memory ran out.
bool open_split(int count, const ColourChoice& allowed) noexcept {
  try {
    split_search_start(state.split, count, allowed);
    state.pass_values.assign(static_cast<std::size_t>(state.split.list.count), 0.0);
    state.pass_exact.assign(static_cast<std::size_t>(state.split.list.count), 0);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

// Colours that change at scene cuts, driven by the script for search
// workers: the coordinator's split opened over the combinations the choices
// allow (its count; 0 for choices out of range), each frame's first pass
// made by a search worker (tessera_sequence_pass, on its own instance) and
// put into the coordinator's table, or made here where no worker is ready,
// then the rest of the search here (tessera_sequence_split_finish). A
// frame's pass is its own (split_search.h), so the table, the split and
// every line are the program's.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_split_start(int bck, int brd, int aux, int changes, double within,
                                                      int compare, double steady, int price_only) {
  if (!take_choices(bck, brd, aux, changes, within, price_only ? 1 : compare, price_only ? -1 : steady)) return 0;
  if (!sequence_splits(state.choices)) return 0;
  state.price_only = price_only != 0;
  const int count = static_cast<int>(state.pictures.size());
  if (!open_split(count, state.choices.fixed)) return 0;
  tell(PHASE_PASSING, 0, count);
  return state.split.list.count;
}

// A search worker's pass of frame k over the combinations allowed: the
// number of them, its column then in tessera_sequence_pass_values and
// _exact, its own best in the two after; 0 for a frame or choice out of
// range, or no memory.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_pass(int k, int bck, int brd, int aux) {
  const ColourChoice allowed{bck, brd, aux};
  const int count = static_cast<int>(state.pictures.size());
  if (!state.search || k < 0 || k >= count || !colour_choice_valid(allowed)) return 0;
  SplitSearch& split = state.split;
  const ColourChoice& was = state.pass_allowed;
  const bool same = was.bck == allowed.bck && was.brd == allowed.brd && was.aux == allowed.aux;
  if (!state.pass_ready || split.table.frames != count || !same) {
    state.pass_ready = open_split(count, allowed);
    if (!state.pass_ready) return 0;
    state.pass_allowed = allowed;
  }
  split_search_pass_frame(split, *state.search->threads[0].frames[static_cast<std::size_t>(k)], k);
  for (int i = 0; i < split.list.count; ++i) {
    const std::size_t at = split_index(split.table, k, i);
    // A single frame's total or bound is a whole number below 2^53: a
    // double holds it exactly.
    state.pass_values[static_cast<std::size_t>(i)] = static_cast<double>(split.table.value[at]);
    state.pass_exact[static_cast<std::size_t>(i)] = split.table.exact[at];
  }
  state.pass_own_total = static_cast<double>(split.own_total[static_cast<std::size_t>(k)]);
  state.pass_own_combination = split.own_combination[static_cast<std::size_t>(k)];
  return split.list.count;
}
EMSCRIPTEN_KEEPALIVE double* tessera_sequence_pass_values() { return state.pass_values.data(); }
EMSCRIPTEN_KEEPALIVE std::uint8_t* tessera_sequence_pass_exact() { return state.pass_exact.data(); }
EMSCRIPTEN_KEEPALIVE double tessera_sequence_pass_own_total() { return state.pass_own_total; }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_pass_own_combination() { return state.pass_own_combination; }

// Frame k's column, written by the script into tessera_sequence_pass_values
// and _exact, put into the coordinator's table with its own best.
EMSCRIPTEN_KEEPALIVE void tessera_sequence_pass_put(int k, double own_total, int own_combination) {
  SplitSearch& split = state.split;
  for (int i = 0; i < split.list.count; ++i) {
    const std::size_t at = split_index(split.table, k, i);
    split.table.value[at] = summed_of(state.pass_values[static_cast<std::size_t>(i)]);
    split.table.exact[at] = state.pass_exact[static_cast<std::size_t>(i)];
  }
  split.own_total[static_cast<std::size_t>(k)] = summed_of(own_total);
  split.own_combination[static_cast<std::size_t>(k)] = own_combination;
}
// Frame k's pass made here, straight into the coordinator's table.
EMSCRIPTEN_KEEPALIVE void tessera_sequence_pass_here(int k) {
  split_search_pass_frame(state.split, *state.search->threads[0].frames[static_cast<std::size_t>(k)], k);
}

// Once every frame has had its pass: the split proved and chosen here, then
// the frames drawn as after the shared search (or, for the prices alone,
// the table told and nothing drawn). 0 where memory ran out.
EMSCRIPTEN_KEEPALIVE int tessera_sequence_split_finish() {
  try {
    state.searched = sequence_cuts_after_pass(state.choices, *state.search, std::move(state.split));
    state.split = SplitSearch{};
    if (state.price_only) {
      state.summary = price_json();
      tell(PHASE_DONE, static_cast<int>(state.pictures.size()), static_cast<int>(state.pictures.size()));
      return 1;
    }
    begin_drawing();
  } catch (...) {
    tell(PHASE_FAILED, 0, 0);
    return 0;
  }
  return 1;
}

// Once the ledger is done: every frame takes its winner, and the frames are
// drawn one call each, in order (tessera_sequence_draw), then closed.
EMSCRIPTEN_KEEPALIVE void tessera_sequence_ledger_finish() {
  state.searched = SequenceColours{};
  state.searched.colours.assign(state.pictures.size(), search_ledger_winner(ledger()));
  begin_drawing();
}
// 1 once frame k is drawn, 0 when memory ran out (the sequence has failed).
EMSCRIPTEN_KEEPALIVE int tessera_sequence_draw(int k) {
  if (k < 0 || k >= static_cast<int>(state.frames.size())) return 0;
  if (!draw_frame(k, 1)) {
    tell(PHASE_FAILED, 0, 0);
    return 0;
  }
  tell(PHASE_DRAWING, k + 1, static_cast<int>(state.frames.size()));
  return 1;
}
EMSCRIPTEN_KEEPALIVE void tessera_sequence_close() {
  try {
    close_sequence();
  } catch (...) {
    tell(PHASE_FAILED, 0, 0);
  }
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_sequence_view_rgb() { return state.view.data(); }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_view_width() { return state.view_width; }
EMSCRIPTEN_KEEPALIVE int tessera_sequence_view_height() { return state.view_height; }

}  // extern "C"
