/*
 * Compares an output with the inputs by file identity, and with earlier outputs through a map
 * keyed by place.
 */
#include "programs/common/output_clash.h"

bool output_is_input(const std::string& path, const std::vector<FileIdentity>& inputs) {
  const FileIdentity output = file_identity_at(path.c_str());
  for (const FileIdentity& input : inputs)
    if (same_file(output, input)) return true;
  return false;
}

std::optional<std::size_t> output_places_add(OutputPlaces& places, const OutputPlace& place, std::size_t index) {
  if (!place.known) return std::nullopt;
  // emplace keeps an existing entry, so a third output is told the first one's number.
  const auto [at, fresh] = places.seen.emplace(place, index);
  if (fresh) return std::nullopt;
  return at->second;
}
