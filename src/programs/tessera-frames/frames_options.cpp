/*
 * Turns the arguments into one FramesOptions record, whose action tells the caller what to run.
 * read_command_line walks the arguments and passes options to a callback, which stores a value or
 * returns the message that refuses it. Rules that join several options, or options and names, are
 * checked after the walk, because the two may come in any order.
 */
#include "programs/tessera-frames/frames_options.h"

#include "programs/common/command_line.h"
#include "programs/common/option_values.h"

#include <optional>
#include <string_view>
#include <utility>

namespace {

// More significant digits than this lie above every colour number.
constexpr std::size_t NUMBER_DIGITS_MAX = 3;

// Starts from a fresh record, so values read before the error do not reach the caller.
FramesOptions usage_error(std::string why) {
  FramesOptions options;
  options.action = FRAMES_USAGE_ERROR;
  options.error = std::move(why);
  return options;
}

// The member pointer lets one piece of code check and store the value of whichever colour option
// was matched.
struct ColourOption {
  std::string_view name;
  int count;  // colours 0 to count - 1
  int ColourChoice::*field;
};

constexpr ColourOption COLOUR_OPTIONS[] = {
    {"--bck", COLOUR_COUNT, &ColourChoice::bck},
    {"--brd", BORDER_COLOUR_COUNT, &ColourChoice::brd},
    {"--aux", COLOUR_COUNT, &ColourChoice::aux},
};

// An option without a value: naming it sets its bool, and naming it again changes nothing.
struct FlagOption {
  std::string_view name;
  bool FramesOptions::*field;
};

constexpr FlagOption FLAG_OPTIONS[] = {
    {"--previews", &FramesOptions::previews},
    {"--compare", &FramesOptions::compare},
};

// A whole number for --steady: digits only, below 2^63.
std::optional<std::uint64_t> threshold_of(std::string_view text) {
  constexpr std::size_t THRESHOLD_DIGITS_MAX = 18;  // 10^18 - 1 < 2^63
  if (text.empty()) return std::nullopt;
  // Leading zeros do not count towards the length. The last character is kept even when it is 0,
  // so "000" reads as 0 and "0005" as 5.
  std::size_t first = 0;
  while (first + 1 < text.size() && text[first] == '0') ++first;
  // The length is bounded before the digits are summed, so the sum below cannot overflow.
  if (text.size() - first > THRESHOLD_DIGITS_MAX) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (i >= first) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return value;
}

// A number of per cent for --within, as millionths: digits with at most six
// after a point, below 10^6 per cent.
std::optional<std::uint64_t> per_cent_of(std::string_view text) {
  constexpr std::size_t WHOLE_DIGITS_MAX = 6;
  constexpr std::size_t FRACTION_DIGITS_MAX = 6;
  const std::size_t point = text.find('.');
  // Without a point, find gives npos and the whole part is the entire text.
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // A missing whole part counts as 0, so ".5" is taken, but a point with nothing after it, as in
  // "5.", is refused.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  // A seventh decimal is refused rather than rounded, even when it is a zero.
  if (fraction.size() > FRACTION_DIGITS_MAX) return std::nullopt;
  std::size_t first = 0;
  while (first + 1 < whole.size() && whole[first] == '0') ++first;
  // Six whole digits and six decimals keep the result below 10^12, well inside 64 bits.
  if (whole.size() - first > WHOLE_DIGITS_MAX) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Missing decimals are read as zeros, so six places are always added: "0.5" becomes 500000 and
  // "1" becomes 1000000. A second point ends up in the fraction and fails the digit test.
  for (std::size_t i = 0; i < FRACTION_DIGITS_MAX; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// Values are stored as they are met, so when an option with a value is repeated the last one
// counts.
FramesOptions parse_frames_options(int argc, const char* const* argv) {
  FramesOptions options;
  // Tells a given "--delta-format 2" from the default, which is also 2, for the check that the
  // option needs --delta.
  bool delta_format_given = false;
  // The callback returns nothing for an option it took, and the error message for one it refuses.
  const CommandLine line =
      read_command_line(argc, argv, [&](std::string_view arg, int& i) -> std::optional<std::string> {
        bool flag = false;
        for (const FlagOption& option : FLAG_OPTIONS)
          if (arg == option.name) {
            options.*(option.field) = true;
            flag = true;
          }
        if (flag) return std::nullopt;
        // The result has two layers: the outer is empty when arg is some other option, the inner
        // when this option came without a value. i is handed over because the value may be the
        // next argument.
        if (const auto steady = option_value("--steady", arg, i, argc, argv)) {
          if (!*steady) return "--steady needs a whole number, the change a cell may have to be kept";
          const std::optional<std::uint64_t> threshold = threshold_of(**steady);
          if (!threshold)
            return "--steady takes a whole number from 0 to 999999999999999999, not '" + std::string(**steady) + "'";
          options.steady = threshold;
          return std::nullopt;
        }
        if (const auto changes = option_value("--changes", arg, i, argc, argv)) {
          constexpr int CHANGES_MAX = 999999;
          if (!*changes) return "--changes needs a whole number, how many times the colours may change";
          const std::optional<int> number = number_in_range(**changes, 0, CHANGES_MAX, 6);
          if (!number) return "--changes takes a whole number from 0 to 999999, not '" + std::string(**changes) + "'";
          options.changes = number;
          return std::nullopt;
        }
        if (const auto within = option_value("--within", arg, i, argc, argv)) {
          if (!*within) return "--within needs a number of per cent";
          const std::optional<std::uint64_t> value = per_cent_of(**within);
          if (!value)
            return "--within takes a number of per cent such as 1 or 0.5 (at most six decimals), not '" +
                   std::string(**within) + "'";
          options.within = value;
          return std::nullopt;
        }
        if (const auto format = option_value("--delta-format", arg, i, argc, argv)) {
          // A missing value and a wrong one both leave number empty and share one message.
          const std::optional<int> number = *format ? number_in_range(**format, 1, 2, 1) : std::nullopt;
          if (!number) return "--delta-format takes 1 or 2";
          options.delta_format = *number;
          delta_format_given = true;
          return std::nullopt;
        }
        if (const auto expand = option_value("--expand", arg, i, argc, argv)) {
          if (!*expand || (*expand)->empty()) return "--expand needs the delta file to expand";
          options.expand_path = std::string(**expand);
          return std::nullopt;
        }
        if (const auto from = option_value("--frames-from", arg, i, argc, argv)) {
          if (!*from || (*from)->empty()) return "--frames-from needs a file of frame names, or - for standard input";
          options.frames_from = std::string(**from);
          return std::nullopt;
        }
        if (arg == "-0" || arg == "--null") {
          options.null_separated = true;
          return std::nullopt;
        }
        if (const auto delta = option_value("--delta", arg, i, argc, argv)) {
          // A value that looks like an option is a forgotten one, never a file
          // to write.
          if (!*delta || (*delta)->empty() || (**delta)[0] == '-') return "--delta needs the name of the file to write";
          options.delta_path = std::string(**delta);
          return std::nullopt;
        }
        // What no branch above took is either a colour option or unknown.
        std::optional<std::string_view> value;
        const ColourOption* matched = table_option(COLOUR_OPTIONS, arg, i, argc, argv, value);
        if (matched == nullptr) return "unknown option '" + std::string(arg) + "'";
        // The highest number is one below the count: 8 border colours give "0 to 7".
        const std::string range = "0 to " + std::to_string(matched->count - 1);
        if (!value) return std::string(matched->name) + " needs a colour number from " + range;
        const std::optional<int> number = number_in_range(*value, 0, matched->count - 1, NUMBER_DIGITS_MAX);
        if (!number)
          return std::string(matched->name) + " takes a colour number from " + range + ", not '" + std::string(*value) +
                 "'";
        options.fixed.*(matched->field) = *number;
        return std::nullopt;
      });
  // Help, version and errors return before the names are judged, so --help needs no output folder.
  switch (line.action) {
    case COMMAND_HELP:
      options.action = FRAMES_HELP;
      return options;
    case COMMAND_VERSION:
      options.action = FRAMES_VERSION;
      return options;
    case COMMAND_USAGE_ERROR:
      return usage_error(line.error);
    case COMMAND_RUN:
      break;
  }
  const std::vector<std::string>& names = line.names;
  // Expanding reads its frames from the delta file, so it returns before the checks that ask for
  // frames.
  if (!options.expand_path.empty()) {
    if (names.size() != 1) return usage_error("--expand takes the delta file and one output folder, and no frame");
    if (names[0].empty()) return usage_error("the output folder's name is empty");
    options.output_dir = names[0];
    options.action = FRAMES_EXPAND;
    return options;
  }
  if (names.empty()) return usage_error("an output folder and at least one frame are needed");
  // A single name is the output folder, which is enough only when a list is to supply the frames.
  if (names.size() == 1 && options.frames_from.empty()) return usage_error("no frame given");
  if (options.null_separated && options.frames_from.empty()) return usage_error("-0 needs --frames-from");
  if (delta_format_given && options.delta_path.empty()) return usage_error("--delta-format needs --delta");
  // Version 1 has no room for the registers of a later frame.
  if (options.delta_format == 1 && ((options.changes && *options.changes > 0) || options.within))
    return usage_error("--delta-format 1 cannot hold colours that change: leave out --changes and --within");
  if (names[0].empty()) return usage_error("the output folder's name is empty");
  options.output_dir = names[0];
  // Stays empty when the frames come from the list alone.
  options.frames.assign(names.begin() + 1, names.end());
  options.action = FRAMES_RUN;
  return options;
}
