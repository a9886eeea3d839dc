/*
 * Two small parsers that report a mismatch through empty optionals and leave the wording of
 * messages to the caller.
 */
#include "programs/common/option_values.h"

std::optional<int> number_in_range(std::string_view text, int lo, int hi, std::size_t max_digits) noexcept {
  if (text.empty()) return std::nullopt;
  for (const char ch : text)
    if (ch < '0' || ch > '9') return std::nullopt;
  // The last digit is kept, so "000" is read as 0.
  std::size_t first = 0;
  while (first + 1 < text.size() && text[first] == '0') ++first;
  // Tested before the arithmetic: max_digits must be small enough for int to hold that many nines.
  if (text.size() - first > max_digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = first; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<std::optional<std::string_view>> option_value(std::string_view name, std::string_view arg, int& i,
                                                            int argc, const char* const* argv) noexcept {
  if (arg == name) {
    if (i + 1 < argc) return std::optional<std::string_view>(argv[++i]);
    // Outer filled, inner empty: the option was recognised but its value is missing.
    return std::optional<std::string_view>();
  }
  // The '=' keeps "--widths=3" from matching "--width".
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
    return std::optional<std::string_view>(arg.substr(name.size() + 1));
  return std::nullopt;
}
