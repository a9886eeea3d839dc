#pragma once
// The command line of tessera-frames, read into a plain record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/colour_choice.h"

enum FramesAction {
  FRAMES_RUN,
  FRAMES_HELP,
  FRAMES_VERSION,
  FRAMES_USAGE_ERROR,  // error says why
  FRAMES_EXPAND,       // write the screen files a delta file holds
};

struct FramesOptions {
  FramesAction action = FRAMES_USAGE_ERROR;
  ColourChoice fixed;     // colours the user fixed; the search chooses the rest
  bool previews = false;  // also NAME.preview.ppm for each frame
  bool compare = false;   // also search each frame alone, to tell the price of sharing
  std::optional<std::uint64_t> steady;  // cells that changed by at most this keep the previous frame's drawing
  std::string delta_path;               // where to write the delta file, empty for none
  int delta_format = 2;                 // the delta file's version
  std::optional<int> changes;           // the colours may change at most this many times
  // --within P: the fewest changes whose sum lies at most P per cent above
  // the frames' own bests, P held in millionths of a per cent.
  std::optional<std::uint64_t> within;
  std::string expand_path;              // the delta file to expand
  std::string frames_from;              // a file of frame names, "-" for standard input; empty for none
  bool null_separated = false;          // in frames_from, names end with NUL bytes rather than line feeds
  std::string output_dir;
  std::vector<std::string> frames;
  std::string error;
};

// Options may come before, between or after the names, as "--bck N" or
// "--bck=N"; "--" ends the options. --help and --version act as soon as
// they are met.
FramesOptions parse_frames_options(int argc, const char* const* argv);
