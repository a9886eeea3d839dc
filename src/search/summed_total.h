#pragma once
// The total of a search over several pictures at once: the sum of each
// picture's exact total. A picture's total is a whole number below 2^58, held
// exactly by a double; the sum of many of them is not, so sums are added as
// 128-bit integers, which no count of frames a user could give overflows and
// whose order of addition cannot change the result.

#include <string>

#include "progress/progress.h"
#include "core/error_bounds.h"
#include "core/global_colours.h"
#include "core/search_line.h"

using SummedTotal = __int128;

// Above every sum: no combination has finished yet, or it was given up.
constexpr SummedTotal SUM_UNBOUNDED = static_cast<SummedTotal>((static_cast<unsigned __int128>(1) << 126));

// A picture's total (a whole number as a double) as a sum term.
constexpr SummedTotal summed_of(double total) noexcept { return static_cast<SummedTotal>(total); }

// The least double at or above allowance, as a picture's bound: a picture's
// total (a double) is below it exactly when it is below the allowance.
double bound_for_allowance(SummedTotal allowance) noexcept;

// The sum in decimal digits.
std::string summed_text(SummedTotal total);

// The progress line of a new best sum, in the form of the one-picture
// search's line.
void print_summed_progress(const ProgressSink& progress, const GlobalColours& colours, SummedTotal total) noexcept;
