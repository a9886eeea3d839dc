/*
 * Builds the output names from the text of paths alone, without asking the file system.
 */
#include "programs/tessera-frames/frame_names.h"

namespace {

std::string joined(const std::string& folder, const std::string& entry) {
  // An empty folder gives the bare entry, since "/" + entry would point at the root.
  if (folder.empty()) return entry;
  return folder.back() == '/' ? folder + entry : folder + "/" + entry;
}

}  // namespace

std::string frame_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // Only the last extension goes: "a.b.ppm" gives "a.b".
  if (dot == std::string::npos || dot == 0) return file;
  return file.substr(0, dot);
}

std::string frame_screen_path(const std::string& output_dir, const std::string& name) {
  return joined(output_dir, name + ".bin");
}

std::string frame_preview_base(const std::string& output_dir, const std::string& name) {
  return joined(output_dir, name + ".preview");
}
