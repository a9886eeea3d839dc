/*
 * One pass sorts the arguments into names and options, handing those it does not know to take and
 * stopping at the first help, version or error.
 */
#include "programs/common/command_line.h"

CommandLine read_command_line(int argc, const char* const* argv, const TakeOption& take) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "-" alone is a name, as standard input is to many tools.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.names.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "--version") {
      line.action = arg == "--help" ? COMMAND_HELP : COMMAND_VERSION;
      return line;
    }
    // take moves this loop's own i, so a value it reads is not met again as a name.
    if (std::optional<std::string> wrong = take(arg, i)) {
      line.action = COMMAND_USAGE_ERROR;
      line.error = std::move(*wrong);
      return line;
    }
  }
  return line;
}
