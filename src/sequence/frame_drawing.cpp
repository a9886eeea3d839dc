#include "sequence/frame_drawing.h"

#include <utility>

namespace {

bool same_colours(const GlobalColours& a, const GlobalColours& b) noexcept {
  return a.bck == b.bck && a.brd == b.brd && a.aux == b.aux;
}

}  // namespace

std::optional<FrameDrawing> frame_draw(const std::vector<std::uint8_t>& rgb, const FrameWork& work,
                                       SteadyState* steady) noexcept try {
  ImagePtr picture = picture_from_rgb(rgb.data());
  if (!picture) return std::nullopt;
  std::unique_ptr<ConversionSteps> steps = conversion_steps_new(*picture, work.search_alone ? work.threads : 1);
  if (!steps) return std::nullopt;
  FrameDrawing result;
  const ProgressSink silent{};
  conversion_prepare(*steps, silent);
  result.total = conversion_measure(*steps, work.colours, SCREEN_ERROR_BOUND).total;
  if (work.search_alone) {
    // As tessera searches the frame; the drawing below does not depend on
    // what this search leaves in the working storage.
    result.own_colours = parallel_search_winner(*steps->search, silent, work.fixed);
    result.own_total = conversion_measure(*steps, result.own_colours, SCREEN_ERROR_BOUND).total;
  }
  // A cell is kept only from a drawing made with the same colours: after a
  // change every cell is drawn anew.
  const bool keeping = steady != nullptr && steady->held && same_colours(steady->colours, work.colours);
  SteadyCells& steady_cells = result.steady_cells;
  if (keeping) result.steady_count = steady_cells_find(steady->drawn_from, steps->linear, *work.steady, steady_cells);
  const GlobalColours& c = work.colours;
  if (keeping) {
    // What keeping cells costs: the frame drawn anew first, measured, then
    // drawn again with its kept cells (the drawing depends on nothing else).
    conversion_finish(*steps, c, silent);
    result.drawn_anew = drawn_error(*steps->screen, steps->linear, c);
  }
  conversion_finish(*steps, work.colours, silent, keeping ? &steady_cells : nullptr, keeping ? steady->screen.get() : nullptr);
  if (steady != nullptr) {
    result.drawn = drawn_error(*steps->screen, steps->linear, c);
    if (!keeping) result.drawn_anew = result.drawn;
    if (keeping) {
      steady_cells_drawn(steady->drawn_from, steps->linear, steady_cells);
    } else {
      steady->drawn_from = std::move(steps->linear);
    }
    steady->screen = std::move(steps->screen);
    steady->colours = work.colours;
    steady->held = true;
  }
  result.conversion = std::move(steps->result);
  return result;
} catch (...) {
  return std::nullopt;
}
