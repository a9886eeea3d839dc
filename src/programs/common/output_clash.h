#pragma once
// The check every program makes before any work: no output may be one of
// the files it reads (writing it would replace the input with a result of
// it), nor the file of another output (the second would bury the first).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_identity/file_identity.h"
#include "file_identity/same_output.h"

// Whether path names one of the inputs, by device and inode.
bool output_is_input(const std::string& path, const std::vector<FileIdentity>& inputs);

// Outputs by where they would be written.
struct OutputPlaces {
  std::map<OutputPlace, std::size_t> seen;
};

// Files output number index at place; the number of an earlier output of the
// same place, if there is one. A place that cannot be told is compared with
// nothing.
std::optional<std::size_t> output_places_add(OutputPlaces& places, const OutputPlace& place, std::size_t index);
