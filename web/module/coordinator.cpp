// The coordinator's instance of the module: it owns the search ledger, hands
// combinations out to the search workers, merges their totals in the
// one-thread loop's order (which prints the search's progress lines), then
// draws, dithers and encodes the winner. It measures some combinations itself
// when no search worker is ready to. The results stay in the module until the
// next conversion.

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "colour/palette.h"
#include "conversion/conversion.h"
#include "kernels/fast_kernels.h"
#include "search/search_ledger.h"
#include "coordinator.h"
#include "search_session.h"
#include "screen/screen_raster.h"

namespace {

// The preview's pixels as one block, row by row, as the preview file holds them.
using PreviewBytes = std::array<std::uint8_t, PICTURE_BYTES>;

struct CoordinatorState {
  ScreenFileBytes screen_file{};
  PreviewBytes preview{};

  // The conversion, kept from one tessera_start to the next, its search's
  // ledger, and whether brd and aux tied in the coordinator's last
  // measurement.
  ImagePtr picture;
  std::unique_ptr<ConversionSteps> steps;
  SearchLedger* ledger = nullptr;
  bool lead_ties = false;

  // The screen of the last conversion finished, and its colours: the result
  // the page shows, which the screen picture is drawn from. A conversion
  // stopped before its end leaves them as they were.
  ScreenImagePtr finished_screen;
  GlobalColours finished_colours{};

  // The last picture of the result as tessera-view draws it.
  ScreenRaster view;
  std::unique_ptr<std::uint8_t[]> view_rgb;
  int view_width = 0;
  int view_height = 0;
};

// Static, so that the module obtains no memory for its results once loaded.
CoordinatorState state;

}  // namespace

// Hands each progress line to the worker's script as it is made; the worker
// posts it to the page while the conversion goes on.
EM_JS(void, post_progress_line, (const char* line), { Module["onProgressLine"](UTF8ToString(line)); });

namespace {

void emit_to_page(void*, const char* line) { post_progress_line(line); }

const ProgressSink page_sink{emit_to_page, nullptr};

void flatten_preview(const Image& preview, PreviewBytes& bytes) noexcept {
  const std::size_t row_bytes = std::size_t{PICTURE_WIDTH} * CHANNELS;
  for (int y = 0; y < PICTURE_HEIGHT; ++y) std::memcpy(bytes.data() + row_bytes * y, preview.rows[y], row_bytes);
}

SearchLedger& ledger() noexcept { return *state.ledger; }

}  // namespace

ConversionSteps* coordinator_start(const ColourChoice& allowed, int threads) noexcept {
  if (!colour_choice_valid(allowed)) return nullptr;
  state.ledger = nullptr;
  state.steps.reset();
  state.picture = picture_from_rgb(session_input());
  if (!state.picture) return nullptr;
  state.steps = conversion_steps_new(*state.picture, threads);
  if (!state.steps) return nullptr;
  conversion_prepare(*state.steps, page_sink);
  state.ledger = &conversion_open_search(*state.steps, allowed);
  return state.steps.get();
}

extern "C" {

// Obtains everything the conversion of the picture in the input buffer
// needs, and only then writes "Starting ...", prepares the picture and opens
// the search over the combinations that keep the colours fixed (ANY_COLOUR,
// -1, for those left to the search). 1 when the search may begin, 0 when
// memory ran out or a fixed colour is out of range (nothing has then been
// written).
EMSCRIPTEN_KEEPALIVE int tessera_start(int bck, int brd, int aux) {
  return coordinator_start(ColourChoice{bck, brd, aux}, 1) != nullptr ? 1 : 0;
}

// The search kernels this module runs, for the page to tell which of its
// two modules the engine took.
EMSCRIPTEN_KEEPALIVE const char* tessera_kernels_name() { return best_kernels().name; }

// How many combinations the search has to settle, by evaluating or skipping.
EMSCRIPTEN_KEEPALIVE int tessera_combination_count() { return search_ledger_count(ledger()); }

// The index of the next combination to measure, now claimed, or -1 when all
// have been handed out (one whose swap partner is still out comes last).
EMSCRIPTEN_KEEPALIVE int tessera_claim() { return search_ledger_claim(ledger()); }

EMSCRIPTEN_KEEPALIVE int tessera_bck_of(int i) { return search_ledger_combination(ledger(), i).bck; }
EMSCRIPTEN_KEEPALIVE int tessera_brd_of(int i) { return search_ledger_combination(ledger(), i).brd; }
EMSCRIPTEN_KEEPALIVE int tessera_aux_of(int i) { return search_ledger_combination(ledger(), i).aux; }

// Whether claimed combination i may be skipped now.
EMSCRIPTEN_KEEPALIVE int tessera_may_skip(int i) { return search_ledger_may_skip(ledger(), i) ? 1 : 0; }

// The bound to measure claimed combination i with, as the ledger knows it now.
EMSCRIPTEN_KEEPALIVE double tessera_bound(int i) { return search_ledger_bound(ledger(), i); }

// A search worker's answer for combination i: its total (exact, or infinite
// when it could not end below its bound) and whether brd and aux tied.
EMSCRIPTEN_KEEPALIVE void tessera_record(int i, double total, int brd_aux_ties) {
  search_ledger_record(ledger(), i, total, brd_aux_ties != 0, page_sink);
}

EMSCRIPTEN_KEEPALIVE void tessera_skip(int i) { search_ledger_skip(ledger(), i, page_sink); }

EMSCRIPTEN_KEEPALIVE int tessera_done() { return search_ledger_done(ledger()) ? 1 : 0; }

// The total of claimed combination i under bound, measured on the
// coordinator's own prepared picture, as the program's calling thread
// measures its share: for when no search worker is ready to take it.
EMSCRIPTEN_KEEPALIVE double tessera_lead_total(int i, double bound) {
  const ComboOutcome outcome = conversion_measure(*state.steps, search_ledger_combination(ledger(), i), bound);
  state.lead_ties = outcome.brd_aux_ties;
  return outcome.total;
}

// Whether brd and aux tied in the work of the last tessera_lead_total.
EMSCRIPTEN_KEEPALIVE int tessera_lead_ties() { return state.lead_ties ? 1 : 0; }

// The winner, final once tessera_done says so, until the next tessera_start.
EMSCRIPTEN_KEEPALIVE int tessera_winner_bck() { return search_ledger_winner(ledger()).bck; }
EMSCRIPTEN_KEEPALIVE int tessera_winner_brd() { return search_ledger_winner(ledger()).brd; }
EMSCRIPTEN_KEEPALIVE int tessera_winner_aux() { return search_ledger_winner(ledger()).aux; }

// Once tessera_done: draws and dithers the winner, with its "Line ..."
// progress lines, and keeps the screen file and the preview below.
EMSCRIPTEN_KEEPALIVE void tessera_finish() {
  conversion_finish(*state.steps, search_ledger_winner(ledger()), page_sink);
  state.screen_file = state.steps->result.screen_file;
  flatten_preview(*state.steps->result.preview, state.preview);
  state.finished_screen = std::move(state.steps->screen);
  state.finished_colours = state.steps->result.colours;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_screen_file() { return state.screen_file.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_screen_file_bytes() { return SCREEN_FILE_BYTES; }

// The preview's 224 x 283 pixels, three bytes each, PICTURE_BYTES in all.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_preview() { return state.preview.data(); }

// The picture of the result as tessera-view --scale scale --border border
// draws it: the whole screen, rows 283 to 287 too, in the border colour's
// frame. 1 when it is in tessera_view_rgb (tessera_view_width x
// tessera_view_height pixels), 0 for a size out of range or no memory.
EMSCRIPTEN_KEEPALIVE int tessera_render_view(int scale, int border) {
  constexpr int MOST_SCALE = 16;
  constexpr int MOST_BORDER = 64;
  if (!state.finished_screen || scale < 1 || scale > MOST_SCALE || border < 0 || border > MOST_BORDER) return 0;
  const GlobalColours& c = state.finished_colours;
  try {
    state.view = render_screen(*state.finished_screen, c, border);
  } catch (...) {
    return 0;
  }
  const int width = scaled_size(state.view.width, scale);
  const int height = scaled_size(state.view.height, scale);
  const std::size_t row_bytes = std::size_t{CHANNELS} * width;
  state.view_rgb.reset(new (std::nothrow) std::uint8_t[row_bytes * height]);
  if (!state.view_rgb) return 0;
  for (int y = 0; y < height; ++y) scaled_row(state.view, scale, y, state.view_rgb.get() + row_bytes * y);
  state.view_width = width;
  state.view_height = height;
  return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_view_rgb() { return state.view_rgb.get(); }
EMSCRIPTEN_KEEPALIVE int tessera_view_width() { return state.view_width; }
EMSCRIPTEN_KEEPALIVE int tessera_view_height() { return state.view_height; }

}  // extern "C"
