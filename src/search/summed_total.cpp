/*
 * Turns a 128-bit sum back into forms the one-picture search understands: a double that bounds a
 * picture's total, and decimal digits for the progress line.
 */
#include "search/summed_total.h"

#include <cmath>

double bound_for_allowance(SummedTotal allowance) noexcept {
  if (allowance <= 0) return 0.0;
  if (allowance >= summed_of(SCREEN_ERROR_BOUND)) return SCREEN_ERROR_BOUND;
  // Below 2^58 the conversion may round down; the next double up is then
  // the least one above.
  double bound = static_cast<double>(allowance);
  // For example 2^53 + 1 converts to 2^53, so the bound becomes 2^53 + 2.
  if (summed_of(bound) < allowance) bound = std::nextafter(bound, SCREEN_ERROR_BOUND);
  return bound;
}

std::string summed_text(SummedTotal total) {
  if (total == 0) return "0";
  const bool negative = total < 0;
  // Negating after the cast to unsigned keeps the most negative value from overflowing.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(total) : static_cast<unsigned __int128>(total);
  std::string digits;
  while (magnitude > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

void print_summed_progress(const ProgressSink& progress, const GlobalColours& colours, SummedTotal total) noexcept try {
  progress_line(progress, "%s; error=%s.000000\n", colours_text(colours).c_str(), summed_text(total).c_str());
} catch (...) {
}
