#pragma once

#include "sequence/split_search.h"

// The plain way, for the tests: every frame measured in full under every
// combination of the list.
void split_search_plain_table(SplitSearch& split, SharedSearch& search, const ColourChoice& allowed);
