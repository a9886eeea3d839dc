/*
 * Turns the arguments into a ViewOptions record. read_command_line goes through them and hands
 * options to the lambda, which looks them up in NUMBER_OPTIONS and stores the checked number; the
 * plain names come back as a list. The action is settled first, and only a run has its names and
 * the output's ending checked.
 */
#include "programs/tessera-view/view_options.h"

#include "programs/common/command_line.h"
#include "programs/common/option_values.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view PNG_ENDING = ".png";
constexpr std::string_view PPM_ENDING = ".ppm";
// A number with more significant digits than this lies above every bound, so
// it is refused before it could overflow.
constexpr std::size_t NUMBER_DIGITS_MAX = 4;

// Starts from a fresh record, so numbers already read before the error are not passed on.
ViewOptions usage_error(std::string why) {
  ViewOptions options;
  options.action = VIEW_USAGE_ERROR;
  options.error = std::move(why);
  return options;
}

// The ending must be given in lower case, since only the text's letters are folded: "A.PNG"
// matches ".png". Only A to Z change, whatever the locale.
bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char ch = tail[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != ending[i]) return false;
  }
  return true;
}

struct NumberOption {
  std::string_view name;
  int lo;
  int hi;
  // Says which field the number goes to, so one more number option needs a field and a table row,
  // but no new parsing code.
  int ViewOptions::*field;
};

constexpr NumberOption NUMBER_OPTIONS[] = {
    {"--scale", SCALE_MIN, SCALE_MAX, &ViewOptions::scale},
    {"--border", BORDER_MIN, BORDER_MAX, &ViewOptions::border},
};

}  // namespace

ViewOptions parse_view_options(int argc, const char* const* argv) {
  ViewOptions options;
  // A returned text is the reason the option is refused; nullopt means it was taken. For "--scale
  // 17" the text is "--scale takes a whole number from 1 to 16, not '17'".
  const CommandLine line =
      read_command_line(argc, argv, [&](std::string_view arg, int& i) -> std::optional<std::string> {
        std::optional<std::string_view> value;
        const NumberOption* matched = table_option(NUMBER_OPTIONS, arg, i, argc, argv, value);
        if (matched == nullptr) return "unknown option '" + std::string(arg) + "'";
        const std::string range = std::to_string(matched->lo) + " to " + std::to_string(matched->hi);
        if (!value) return std::string(matched->name) + " needs a number from " + range;
        const std::optional<int> number = number_in_range(*value, matched->lo, matched->hi, NUMBER_DIGITS_MAX);
        if (!number)
          return std::string(matched->name) + " takes a whole number from " + range + ", not '" + std::string(*value) +
                 "'";
        options.*(matched->field) = *number;
        return std::nullopt;
      });
  // Help and version return before the names are counted, so they work with no files given.
  switch (line.action) {
    case COMMAND_HELP:
      options.action = VIEW_HELP;
      return options;
    case COMMAND_VERSION:
      options.action = VIEW_VERSION;
      return options;
    case COMMAND_USAGE_ERROR:
      return usage_error(line.error);
    case COMMAND_RUN:
      break;
  }
  const std::vector<std::string>& names = line.names;
  if (names.size() != 2)
    return usage_error(names.size() < 2 ? "a screen file and an output file are needed" : "too many arguments");
  options.screen_path = names[0];
  options.output_path = names[1];
  if (ends_with_ignoring_case(options.output_path, PNG_ENDING)) {
    options.format = OUTPUT_PNG;
  } else if (ends_with_ignoring_case(options.output_path, PPM_ENDING)) {
    options.format = OUTPUT_PPM;
  } else {
    return usage_error("the output's name must end in .png or .ppm: '" + options.output_path + "'");
  }
  // The record starts as VIEW_USAGE_ERROR and becomes a run only here, after every check has
  // passed.
  options.action = VIEW_RUN;
  return options;
}
