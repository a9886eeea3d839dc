#pragma once
// The command line of tessera-view, read into a plain record.

#include <string>

constexpr int SCALE_MIN = 1;
constexpr int SCALE_MAX = 16;  // 16 x (224 + 2 x 64) = 5632 pixels wide, still a picture a browser opens
constexpr int SCALE_DEFAULT = 1;
constexpr int BORDER_MIN = 0;
constexpr int BORDER_MAX = 64;
constexpr int BORDER_DEFAULT = 0;

enum ViewAction {
  VIEW_RUN,
  VIEW_HELP,
  VIEW_VERSION,
  VIEW_USAGE_ERROR,  // error says why
};

enum OutputFormat {
  OUTPUT_PNG,
  OUTPUT_PPM,
};

struct ViewOptions {
  ViewAction action = VIEW_USAGE_ERROR;
  int scale = SCALE_DEFAULT;
  int border = BORDER_DEFAULT;
  std::string screen_path;
  std::string output_path;
  OutputFormat format = OUTPUT_PNG;
  std::string error;
};

// Options may come before, between or after the two names, as "--scale N" or
// "--scale=N"; "--" ends the options. --help and --version act as soon as
// they are met, so they win over anything after them.
ViewOptions parse_view_options(int argc, const char* const* argv);
