// A search worker's instance of the module: it only measures the totals of
// the combinations the coordinator hands it, on its own copy of the prepared
// picture.

#include <emscripten/emscripten.h>

#include <memory>

#include "colour/linear_image.h"
#include "conversion/conversion.h"
#include "search/fast_search.h"
#include "search_session.h"

namespace {

std::unique_ptr<FastSearch> search;

}  // namespace

extern "C" {

// Prepares the picture in the input buffer for tessera_total. 1 when done,
// 0 when memory ran out.
EMSCRIPTEN_KEEPALIVE int tessera_worker_prepare() {
  search = fast_search_new();
  LinearImage linear = linear_image_new();
  ImagePtr picture = picture_from_rgb(session_input());
  if (!search || !linear || !picture) {
    search.reset();
    return 0;
  }
  linearise_image(*picture, linear);
  fast_search_prepare(*search, linear);
  return 1;
}

// The total of one combination under bound, as a thread of the program's
// search measures it, strip order and all.
EMSCRIPTEN_KEEPALIVE double tessera_total(int bck, int brd, int aux, double bound) {
  return fast_search_measure(*search, {bck, brd, aux}, bound).total;
}

// Whether brd and aux tied in the work of the last tessera_total.
EMSCRIPTEN_KEEPALIVE int tessera_brd_aux_ties() { return search->memory.brd_aux_ties ? 1 : 0; }

}  // extern "C"
