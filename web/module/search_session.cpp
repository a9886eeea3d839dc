#include "search_session.h"

#include <emscripten/emscripten.h>

#include <array>

#include "conversion/conversion.h"

namespace {

// Static, so that the module obtains no memory for it once loaded.
std::array<std::uint8_t, PICTURE_BYTES> input{};

}  // namespace

std::uint8_t* session_input() noexcept { return input.data(); }

extern "C" {

// Where a worker writes the PICTURE_BYTES bytes of the picture to convert.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tessera_input() { return input.data(); }

EMSCRIPTEN_KEEPALIVE int tessera_picture_bytes() { return static_cast<int>(PICTURE_BYTES); }

}  // extern "C"
