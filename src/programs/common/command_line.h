#pragma once
// The one loop over a command line that tessera-view and tessera-frames
// share: options may come before, between or after the names, "--" ends
// them, and --help and --version act as soon as they are met.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum CommandAction {
  COMMAND_RUN,
  COMMAND_HELP,
  COMMAND_VERSION,
  COMMAND_USAGE_ERROR,  // error says why
};

struct CommandLine {
  CommandAction action = COMMAND_RUN;
  std::vector<std::string> names;
  std::string error;
};

// Reads every other option through take(arg, i), which reads its value too
// (moving i past it) and gives why the command line is wrong, or nothing
// when the option was taken.
using TakeOption = std::function<std::optional<std::string>(std::string_view arg, int& i)>;

CommandLine read_command_line(int argc, const char* const* argv, const TakeOption& take);
