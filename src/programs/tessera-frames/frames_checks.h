#pragma once
// What tessera-frames checks before any work, so that nothing it could
// have known at the start stops it after the search, once files may have
// been replaced: the frames named apart, the output folder, and every
// output against every input, every other output and the folder itself.

#include <optional>
#include <string>
#include <vector>

#include "file_identity/file_identity.h"

// A frame's names: where it is read, and where its files go.
struct FrameNames {
  std::string path;
  std::string name;
  std::string screen_path;
  std::string preview_base;  // without the ".ppm" the preview writer adds
  std::string preview_path;
};

FrameNames frame_names_for(const std::string& output_dir, const std::string& path);

// The file and the fault, for a one-line message.
struct Refusal {
  std::string file;
  std::string fault;
};

// Two frames of one NAME would write one screen file. The same file named
// twice, the natural way to hold a frame, is told how to hold it instead.
std::optional<Refusal> check_frame_names(const std::vector<FrameNames>& frames);

// The folder, or the folder it is to be made in (one level is made), must
// be there; exists tells which.
std::optional<Refusal> check_output_folder(const std::string& folder, bool& exists);

// Every output (the frames' files and the delta)
// against the inputs, each other, the output folder and what can be written
// there: a folder in the way, a name too long, a delta whose folder is not
// there. Outputs in a folder still to be made are compared by that folder's
// name and their own.
std::optional<Refusal> check_outputs(const std::string& output_dir, const std::vector<FrameNames>& frames,
                                     const std::vector<FileIdentity>& inputs,
                                     bool previews, const std::string& delta_path);
