#pragma once
// The colours of a sequence as tessera-frames settles them, for the program
// and the page alike: one set for all the frames (the exact best sum), or
// colours that change at scene cuts; and the work each frame is then drawn
// with. What either tells of it (the lines, the names) is its own.

#include <cstdint>
#include <optional>
#include <vector>

#include "sequence/frame_drawing.h"
#include "sequence/scene_cuts.h"
#include "sequence/shared_search.h"
#include "sequence/split_search.h"

struct SequenceChoices {
  ColourChoice fixed;                   // colours fixed; the search chooses the rest
  std::optional<int> changes;           // at most this many changes of the colours
  std::optional<std::uint64_t> within;  // the fewest changes within this price, in millionths of a per cent
  bool compare = false;                 // also each frame's own best, for the price of sharing
  std::optional<std::uint64_t> steady;  // the steady cells' threshold
};

// Where changes are allowed without a count, as a price alone allows them.
constexpr int CHANGES_ANY = 1 << 30;

// Whether the choices cut the sequence into scenes rather than share one set.
bool sequence_splits(const SequenceChoices& choices) noexcept;

struct SequenceColours {
  std::vector<GlobalColours> colours;  // each frame's
  bool split = false;
  SplitSearch split_search;  // with split: the list, the table, the frames' own bests, the rounds
  SceneCuts cuts;
};

// Told how far the search is: combinations settled out of how many, or,
// where the sequence is split, frames through the first pass out of how many.
struct SequenceSearchTold {
  ProgressSink lines;
  SettledCallback settled;
  PassCallback passed;
};

// The colours for the frames prepared in search.
SequenceColours sequence_search(const SequenceChoices& choices, SharedSearch& search, const SequenceSearchTold& told);

// The colours at the scene cuts once split's first pass has been made over
// every frame (split_search_pass, or each frame's split_search_pass_frame
// wherever it ran): the rest of sequence_search for a split.
SequenceColours sequence_cuts_after_pass(const SequenceChoices& choices, SharedSearch& search, SplitSearch split);

// What frame k is drawn with; threads for its own search, where it has one.
FrameWork sequence_frame_work(const SequenceChoices& choices, const SequenceColours& searched, int k, int threads);

// Frame k's own best colours and total, where the split found them.
GlobalColours sequence_own_colours(const SequenceColours& searched, int k) noexcept;
SummedTotal sequence_own_total(const SequenceColours& searched, int k) noexcept;
