#pragma once
// The pieces of a command line that tessera-view and tessera-frames read
// alike: a plain decimal number in a range, and an option's value given as
// "--name VALUE" or "--name=VALUE".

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
