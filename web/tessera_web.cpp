// The converter as the web page's workers call it. One instance is the
// coordinator: it owns the search ledger, hands combinations out to the
// search workers, merges their totals in the one-thread loop's order (which
// prints the search's progress lines), then draws, dithers and encodes the
// winner. Each search worker's instance only measures the totals of the
// combinations it is handed; the coordinator measures some itself when no
// search worker is ready to. The picture's RGB bytes go into a buffer the
// module owns; the results stay in the module until the next conversion.

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "colour/linear_image.h"
#include "colour/palette.h"
#include "driver/conversion.h"
#include "search/fast_search.h"
#include "search/search_ledger.h"

namespace {

// The preview's pixels as one block, row by row, as the preview file holds them.
using PreviewBytes = std::array<std::uint8_t, PICTURE_BYTES>;

struct WebState {
  std::array<std::uint8_t, PICTURE_BYTES> input{};
  ScreenFileBytes screen_file{};
  PreviewBytes preview{};

  // The coordinator's conversion, kept from one tessera_start to the next.
  ImagePtr picture;
  std::unique_ptr<ConversionSteps> steps;

  // A search worker's own copy of the prepared picture.
  std::unique_ptr<FastSearch> search;
};

// Static, so that the module obtains no memory for its results once loaded.
WebState state;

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

SearchLedger& ledger() noexcept { return *state.steps->search->ledger; }

}  // namespace

extern "C" {

// Where a worker writes the PICTURE_BYTES bytes of the picture to convert.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tessera_input() { return state.input.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_picture_bytes() { return static_cast<int>(PICTURE_BYTES); }

// The coordinator's side.

// Obtains everything the conversion of the picture in the input buffer
// needs, and only then writes "Starting ...", prepares the picture and opens
// the ledger. 1 when the search may begin, 0 when memory ran out (nothing
// has then been written).
EMSCRIPTEN_KEEPALIVE int tessera_start() {
  state.steps.reset();
  state.picture = picture_from_rgb(state.input.data());
  if (!state.picture) return 0;
  state.steps = conversion_steps_new(*state.picture);
  if (!state.steps) return 0;
  conversion_prepare(*state.steps, page_sink);
  search_ledger_start(ledger());
  return 1;
}

// How many combinations the search has to settle, by evaluating or skipping.
EMSCRIPTEN_KEEPALIVE int tessera_combination_count() { return ledger().count; }

// The index of the next combination in order, now claimed, or -1 when all
// have been handed out.
EMSCRIPTEN_KEEPALIVE int tessera_claim() { return search_ledger_claim(ledger()); }

EMSCRIPTEN_KEEPALIVE int tessera_bck_of(int i) { return ledger().combination[i].bck; }
EMSCRIPTEN_KEEPALIVE int tessera_brd_of(int i) { return ledger().combination[i].brd; }
EMSCRIPTEN_KEEPALIVE int tessera_aux_of(int i) { return ledger().combination[i].aux; }

// Whether claimed combination i may be skipped now.
EMSCRIPTEN_KEEPALIVE int tessera_may_skip(int i) { return search_ledger_may_skip(ledger(), i) ? 1 : 0; }

// The earlier combination whose brd and aux i swaps, or -1.
EMSCRIPTEN_KEEPALIVE int tessera_swap_partner(int i) { return ledger().swap_partner[i]; }

// Whether i's swap partner is still being measured: once it is in, i may
// turn out skippable, so i is worth holding back a little.
EMSCRIPTEN_KEEPALIVE int tessera_partner_pending(int i) {
  const int partner = ledger().swap_partner[i];
  return partner != NO_SWAP_PARTNER && ledger().state[partner] == LEDGER_CLAIMED ? 1 : 0;
}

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
  FastSearch& lead = *state.steps->search->lead;
  const GlobalColours& c = ledger().combination[i];
  const double total = fast_combo_total(lead, c.bck, c.brd, c.aux, bound);
  if (bound > total) fast_search_order_strips(lead);
  return total;
}

// Whether brd and aux tied in the work of the last tessera_lead_total.
EMSCRIPTEN_KEEPALIVE int tessera_lead_ties() { return state.steps->search->lead->brd_aux_ties ? 1 : 0; }

// The winner, final once tessera_done says so, until the next tessera_start.
EMSCRIPTEN_KEEPALIVE int tessera_winner_bck() { return ledger().winner.bck; }
EMSCRIPTEN_KEEPALIVE int tessera_winner_brd() { return ledger().winner.brd; }
EMSCRIPTEN_KEEPALIVE int tessera_winner_aux() { return ledger().winner.aux; }

// Once tessera_done: draws and dithers the winner, with its "Line ..."
// progress lines, and keeps the screen file and the preview below.
EMSCRIPTEN_KEEPALIVE void tessera_finish() {
  conversion_finish(*state.steps, ledger().winner, page_sink);
  state.screen_file = state.steps->result.screen_file;
  flatten_preview(*state.steps->result.preview, state.preview);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_screen_file() { return state.screen_file.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_screen_file_bytes() { return SCREEN_FILE_BYTES; }

// The preview's 224 x 283 pixels, three bytes each, PICTURE_BYTES in all.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_preview() { return state.preview.data(); }

// A search worker's side.

// Prepares the picture in the input buffer for tessera_total. 1 when done,
// 0 when memory ran out.
EMSCRIPTEN_KEEPALIVE int tessera_worker_prepare() {
  state.search = fast_search_new();
  LinearImage linear = linear_image_new();
  ImagePtr picture = picture_from_rgb(state.input.data());
  if (!state.search || !linear || !picture) {
    state.search.reset();
    return 0;
  }
  prepare_palette();
  linearise_image(*picture, linear);
  fast_search_prepare(*state.search, linear);
  return 1;
}

// The total of one combination under bound, as a thread of the program's
// search measures it, strip order and all.
EMSCRIPTEN_KEEPALIVE double tessera_total(int bck, int brd, int aux, double bound) {
  FastSearch& search = *state.search;
  const double total = fast_combo_total(search, bck, brd, aux, bound);
  if (bound > total) fast_search_order_strips(search);
  return total;
}

// Whether brd and aux tied in the work of the last tessera_total.
EMSCRIPTEN_KEEPALIVE int tessera_brd_aux_ties() { return state.search->brd_aux_ties ? 1 : 0; }

}  // extern "C"
