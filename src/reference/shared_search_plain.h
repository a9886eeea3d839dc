#pragma once

#include "sequence/shared_search.h"

// The plain way, for the tests: every frame measured in full for every
// combination allowed, in loop order, the sums compared exactly; the first
// strict minimum wins.
GlobalColours shared_search_plain(SharedSearch& search, const ColourChoice& allowed = ColourChoice{}) noexcept;
