#pragma once
// How many times the colours change: at most K (--changes), or the fewest
// whose sum lies within P per cent of the frames' own bests (--within), or
// the fewest up to K that do, else K; and, for --compare, the best split at
// every number of changes up to the one chosen. Each split it gives is
// proved exact (split_search.h).

#include <cstdint>
#include <optional>
#include <vector>

#include "sequence/split_search.h"

struct SceneCuts {
  SceneSplit chosen;
  std::vector<SceneSplit> by_changes;  // with compare: rows 0 to the number chosen or allowed
};

// Whether sum lies at most per_cent_millionths / 10^6 per cent above own.
bool within_price(SummedTotal sum, SummedTotal own, std::uint64_t per_cent_millionths) noexcept;

// After split_search_pass. max_changes may be CHANGES_ANY with within.
SceneCuts scene_cuts_find(SplitSearch& split, SharedSearch& search, int max_changes,
                          const std::optional<std::uint64_t>& within, bool compare);

// The price of a sum against the frames' own bests, "1.17%", rounded to
// hundredths of a per cent, exactly.
std::string price_text(SummedTotal sum, SummedTotal own);
