#pragma once
// The names of a frame's outputs: OUTPUT_DIR/NAME.bin and
// OUTPUT_DIR/NAME.preview.ppm, NAME being the frame's file name without its
// last extension.

#include <string>

// "walk/f001.ppm" gives "f001"; a name that is nothing but an extension
// (".ppm") stays whole.
std::string frame_name(const std::string& path);

std::string frame_screen_path(const std::string& output_dir, const std::string& name);
// Without its ".ppm", as the preview writer adds it.
std::string frame_preview_base(const std::string& output_dir, const std::string& name);
