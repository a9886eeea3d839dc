#include "file_identity/same_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "file_identity/file_identity.h"
#include "writing/output_target.h"

namespace {

struct Place {
  bool known = false;
  bool exists = false;
  FileIdentity file;    // when it exists
  FileIdentity folder;  // with entry, when it does not
  char entry[NAME_MAX + 1] = {};
};

Place place_of(const char* path) noexcept {
  Place place;
  // A name that leads anywhere the kernel would open (a device, a FIFO, a
  // name under /proc) is the file it opens.
  place.file = file_identity_at(path);
  if (place.file.known) {
    place.known = place.exists = true;
    return place;
  }
  OutputTarget target = output_target_find(path);
  if (target.kind == TARGET_FILE && !target.exists) {
    struct stat folder {};
    if (fstat(target.folder, &folder) == 0) {
      place.known = true;
      place.folder = identity_of(folder);
      std::memcpy(place.entry, target.name, sizeof place.entry);
    }
  }
  if (target.folder >= 0) close(target.folder);
  return place;
}

}  // namespace

OutputPlace output_place_of(const char* path) {
  const Place place = place_of(path);
  OutputPlace key;
  key.known = place.known;
  key.exists = place.exists;
  if (!place.known) return key;
  const FileIdentity& id = place.exists ? place.file : place.folder;
  key.device = id.device;
  key.inode = id.inode;
  if (!place.exists) key.entry = place.entry;
  return key;
}

bool outputs_are_one_file(const char* a, const char* b) noexcept try {
  if (a == nullptr || b == nullptr) return false;
  if (std::strcmp(a, b) == 0) return true;
  const OutputPlace first = output_place_of(a);
  const OutputPlace second = output_place_of(b);
  return first.known && second.known && !(first < second) && !(second < first);
} catch (...) {
  return false;  // no memory for the entry's name: nothing can be told
}
