#pragma once
// The coordinator's conversion, as its other parts start it.

#include "conversion/conversion.h"
#include "search/colour_choice.h"

// What tessera_start does, with the search's storage for threads threads:
// the conversion of the picture in the input buffer obtained whole, its
// "Starting ..." line written, the picture prepared and the search opened
// over the combinations allowed. The steps stay the coordinator's until the
// next start; null when memory ran out or a fixed colour is out of range
// (nothing has then been written).
ConversionSteps* coordinator_start(const ColourChoice& allowed, int threads) noexcept;
