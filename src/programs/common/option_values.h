#pragma once
// The pieces of a command line that tessera-view and tessera-frames read
// alike: a plain decimal number in a range, and an option's value given as
// "--name VALUE" or "--name=VALUE".

#include <cstddef>
#include <optional>
#include <string_view>

// digits only (no sign, no blank), leading zeros allowed ("08" is 8), at
// most max_digits significant ones, so that no value can overflow.
std::optional<int> number_in_range(std::string_view text, int lo, int hi, std::size_t max_digits) noexcept;

// Whether arg is the option name, and its value: the next argument for
// "--name" (i moves past it; none when there is no next one), the rest for
// "--name=VALUE". Not the option: an empty outer optional.
std::optional<std::optional<std::string_view>> option_value(std::string_view name, std::string_view arg, int& i,
                                                            int argc, const char* const* argv) noexcept;

// The option of a table (records with a name) that arg is, and its value as
// option_value gives it; null when arg is none of them.
template <class Option, std::size_t N>
const Option* table_option(const Option (&table)[N], std::string_view arg, int& i, int argc, const char* const* argv,
                           std::optional<std::string_view>& value) noexcept {
  for (const Option& option : table)
    if (const std::optional<std::optional<std::string_view>> found = option_value(option.name, arg, i, argc, argv)) {
      value = *found;
      return &option;
    }
  return nullptr;
}
