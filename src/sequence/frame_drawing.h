#pragma once
// One frame of a sequence drawn with its colours fixed: tessera's conversion
// of the frame with those colours, its cells kept from the frames before
// where --steady lets them.

#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/conversion.h"
#include "sequence/steady_cells.h"

// What a frame may keep of the frames drawn before it: the drawing on the
// screen and, for each cell, the source that drawing was made from. It holds
// only while the colours stay the same.
struct SteadyState {
  bool held = false;
  GlobalColours colours{};
  LinearImage drawn_from;
  ScreenImagePtr screen;
};

struct FrameWork {
  GlobalColours colours{};
  std::optional<std::uint64_t> steady;
  bool search_alone = false;  // also search the frame alone, as tessera does
  ColourChoice fixed;         // for that search
  int threads = 1;            // for that search
};

struct FrameDrawing {
  Conversion conversion;
  double total = 0.0;  // the search's total under the colours
  int steady_count = 0;  // cells kept from the frames before
  SteadyCells steady_cells{};
  SummedTotal drawn = 0;       // the error of what is drawn, kept cells included
  SummedTotal drawn_anew = 0;  // the same, had every cell been drawn anew
  GlobalColours own_colours{};
  double own_total = 0.0;
};

// Empty when memory runs out. steady, when given, is read and updated: the
// frames must come in order.
std::optional<FrameDrawing> frame_draw(const std::vector<std::uint8_t>& rgb, const FrameWork& work,
                                       SteadyState* steady) noexcept;
