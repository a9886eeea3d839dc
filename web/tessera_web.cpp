// The converter as the web page's worker calls it: the picture's RGB bytes go
// into a buffer that the module owns, one call converts them, and the results
// stay in the module until the next conversion, for the worker to copy out.

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "driver/conversion.h"

namespace {

// The preview's pixels as one block, row by row, as the preview file holds them.
using PreviewBytes = std::array<std::uint8_t, PICTURE_BYTES>;

struct WebState {
  std::array<std::uint8_t, PICTURE_BYTES> input{};
  ScreenFileBytes screen_file{};
  PreviewBytes preview{};
  GlobalColours colours{};
};

// Static, so that the module obtains no memory for its results once loaded.
WebState state;

}  // namespace

// Hands each progress line to the worker's script as it is made; the worker
// posts it to the page while the conversion goes on.
EM_JS(void, post_progress_line, (const char* line), { Module["onProgressLine"](UTF8ToString(line)); });

namespace {

void emit_to_page(void*, const char* line) { post_progress_line(line); }

void flatten_preview(const Image& preview, PreviewBytes& bytes) noexcept {
  const std::size_t row_bytes = std::size_t{PICTURE_WIDTH} * CHANNELS;
  for (int y = 0; y < PICTURE_HEIGHT; ++y) std::memcpy(bytes.data() + row_bytes * y, preview.rows[y], row_bytes);
}

}  // namespace

extern "C" {

// Where the worker writes the PICTURE_BYTES bytes of the picture to convert.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tessera_input() { return state.input.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_picture_bytes() { return static_cast<int>(PICTURE_BYTES); }

// Converts the picture in the input buffer. 1 when the results below hold
// its conversion, 0 when memory ran out (they are then left as they were).
EMSCRIPTEN_KEEPALIVE int tessera_convert() {
  ImagePtr picture = picture_from_rgb(state.input.data());
  if (!picture) return 0;
  std::optional<Conversion> conversion = convert_picture(*picture, ProgressSink{emit_to_page, nullptr});
  if (!conversion) return 0;
  state.screen_file = conversion->screen_file;
  flatten_preview(*conversion->preview, state.preview);
  state.colours = conversion->colours;
  return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_screen_file() { return state.screen_file.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_screen_file_bytes() { return SCREEN_FILE_BYTES; }

// The preview's 224 x 283 pixels, three bytes each, PICTURE_BYTES in all.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessera_preview() { return state.preview.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_bck() { return state.colours.bck; }
EMSCRIPTEN_KEEPALIVE int tessera_brd() { return state.colours.brd; }
EMSCRIPTEN_KEEPALIVE int tessera_aux() { return state.colours.aux; }

}  // extern "C"
