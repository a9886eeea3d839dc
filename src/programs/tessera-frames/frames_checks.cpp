/*
 * Looks for reasons to refuse a run before its outputs are written: frames that share a name, an
 * unusable output folder, and outputs that clash with an input, a folder or one another. Each
 * check returns the first Refusal it meets, or nothing. To compare outputs, check_outputs gives
 * each one a place, from output_place_of where that can tell it and otherwise from pending_place,
 * which handles folders still to be made. The places then go through one OutputPlaces, so two
 * spellings of one file meet there.
 */
#include "programs/tessera-frames/frames_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "programs/common/output_clash.h"
#include "programs/common/program_messages.h"
#include "programs/tessera-frames/frame_names.h"
#include "writing/output_target.h"
#include "file_identity/same_output.h"

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b". The leading slash is lost with them,
// which is why pending_place looks at the path itself for it.
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

// Where a name would be written when its folder is still to be made: the
// deepest folder of it that exists, by device and inode, and the rest of the
// name read as the words say (a ".." after a folder still to be made leads
// back out of it, as it will once the folder is made).
OutputPlace pending_place(const std::string& path) {
  OutputPlace place;
  const std::vector<std::string> parts = components_of(path);
  if (parts.empty()) return place;
  std::string existing = !path.empty() && path[0] == '/' ? "/" : ".";
  std::size_t i = 0;
  // Stops before the last part, which is the entry to be written and not a folder to walk into.
  for (; i + 1 < parts.size(); ++i) {
    const std::string next = existing == "/" ? "/" + parts[i] : existing + "/" + parts[i];
    struct stat info {};
    // stat follows links, so a linked folder is entered and a ".." met while the folders exist is
    // resolved by the system, not by the words.
    if (stat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) break;
    existing = next;
  }
  std::vector<std::string> rest;
  for (; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (rest.empty()) return place;  // out of the folder that exists: left to the system
      rest.pop_back();
      continue;
    }
    rest.push_back(parts[i]);
  }
  struct stat info {};
  // Nothing is left for a name such as "new/..", which leads back to the existing folder and names
  // no entry in it.
  if (rest.empty() || stat(existing.c_str(), &info) != 0) return place;
  place.known = true;
  place.exists = false;
  place.device = info.st_dev;
  place.inode = info.st_ino;
  // With "new" still to be made, "new/sub/../f.bin" becomes the entry "new/f.bin" of the current
  // folder.
  for (std::size_t j = 0; j < rest.size(); ++j) place.entry += (j > 0 ? "/" : "") + rest[j];
  return place;
}

// Trailing slashes are ignored, so "out/f/" gives "f"; "/" alone gives an empty string.
std::string last_component(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

struct Output {
  std::string path;
  std::string role;  // "the screen file of f.ppm"
};

}  // namespace

FrameNames frame_names_for(const std::string& output_dir, const std::string& path) {
  FrameNames frame;
  frame.path = path;
  frame.name = frame_name(path);
  frame.screen_path = frame_screen_path(output_dir, frame.name);
  frame.preview_base = frame_preview_base(output_dir, frame.name);
  // The checks need the whole name of the file, where the preview writer takes the base.
  frame.preview_path = frame.preview_base + ".ppm";
  return frame;
}

// Comparing names is enough because all frames share one output folder: "walk/f1.ppm" and
// "run/f1.ppm" would both become f1.bin.
std::optional<Refusal> check_frame_names(const std::vector<FrameNames>& frames) {
  // Points into frames, which stays unchanged while the map is in use.
  std::map<std::string, const FrameNames*> by_name;
  for (const FrameNames& frame : frames) {
    const auto [at, fresh] = by_name.emplace(frame.name, &frame);
    if (fresh) continue;
    const FrameNames& first = *at->second;
    // Equal paths settle it without a look at the files; different paths may still reach one file
    // through a link. Either way the frame is refused, and the test only chooses the message.
    if (first.path == frame.path || same_file(file_identity_at(first.path.c_str()), file_identity_at(frame.path.c_str())))
      return Refusal{quoted_name(frame.path), "is named twice, and one NAME has one screen file; to show a frame "
                                              "again, give it a name of its own (a link: ln -s " +
                                                  quoted_name(last_component(frame.path)) + " NAME-again.ppm)"};
    return Refusal{quoted_name(frame.path), "has the name '" + frame.name + "' of " + quoted_name(first.path) +
                                                ": their screen files would be one"};
  }
  return std::nullopt;
}

// No refusal with exists false means that the folder can be tried but is still to be made by the
// caller.
std::optional<Refusal> check_output_folder(const std::string& folder, bool& exists) {
  struct stat info {};
  exists = stat(folder.c_str(), &info) == 0;
  if (exists && !S_ISDIR(info.st_mode)) return Refusal{quoted_name(folder), "not a folder"};
  if (exists) return std::nullopt;
  // errno is still that of the stat above, so no other system call may come between. Only a
  // missing folder may go on; a denied search, for instance, is refused here.
  if (errno != ENOENT) return Refusal{quoted_name(folder), "cannot open: " + system_text(errno)};
  // mkdir would meet the link itself and fail after the search.
  if (lstat(folder.c_str(), &info) == 0)
    return Refusal{quoted_name(folder), "is a symbolic link to nothing; make the folder it names, or name another"};
  // Without this, "a/b/" would give "a/b", the folder itself, as its own parent.
  std::string parent = folder;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  // "new" has the parent ".", "/new" has "/" and "a/new" has "a".
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  // mkdir makes one level only, so the parent must be there already.
  if (stat(parent.c_str(), &info) != 0)
    return Refusal{quoted_name(folder), "cannot create the folder: " + system_text(errno)};
  if (!S_ISDIR(info.st_mode)) return Refusal{quoted_name(folder), "cannot create the folder: " + system_text(ENOTDIR)};
  return std::nullopt;
}

std::optional<Refusal> check_outputs(const std::string& output_dir, const std::vector<FrameNames>& frames,
                                     const std::vector<FileIdentity>& inputs, bool previews,
                                     const std::string& delta_path) {
  // The output folder's own place: a new file there is (its device and
  // inode, entry), or, while it is still to be made, (its parent's, its
  // name / entry).
  const FileIdentity folder_id = file_identity_at(output_dir.c_str());
  // Left at its default when the folder exists, as it serves only to recognise names inside a
  // folder still to be made.
  const OutputPlace folder_pending = folder_id.known ? OutputPlace{} : pending_place(output_dir);

  std::vector<Output> outputs;
  for (const FrameNames& frame : frames) {
    outputs.push_back({frame.screen_path, "the screen file of " + quoted_name(frame.path)});
    if (previews) outputs.push_back({frame.preview_path, "the preview of " + quoted_name(frame.path)});
  }
  // The clash message below compares the role with these exact words, so the two must be changed
  // together.
  if (!delta_path.empty()) outputs.push_back({delta_path, "the delta file"});

  OutputPlaces places;
  // n is the number filed in places and later used as an index into outputs, so the list must keep
  // its order.
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    const Output& output = outputs[n];
    const std::string shown = quoted_name(output.path);
    // The endings can push a name over the limit: with a limit of 255, a NAME of 250 bytes fits as
    // NAME.bin (254) but not as NAME.preview.ppm (262).
    if (last_component(output.path).size() > NAME_MAX) return Refusal{shown, system_text(ENAMETOOLONG)};
    struct stat info {};
    // Follows links, so an output that is a link to a frame is caught as that frame. A name that
    // does not exist yet skips these tests.
    if (stat(output.path.c_str(), &info) == 0) {
      if (output_is_input(output.path, inputs)) return Refusal{shown, "is one of the frames"};
      if (S_ISDIR(info.st_mode))
        return Refusal{shown, folder_id.known && identity_of(info).inode == folder_id.inode &&
                                      identity_of(info).device == folder_id.device
                                  ? "is the output folder"
                                  : "is a folder"};
    }
    OutputPlace place = output_place_of(output.path.c_str());
    if (place.known) {
      const OutputTarget target = output_target_find(output.path.c_str());
      // Only the kind and the error are wanted here. An open descriptor left behind for each
      // output could use up the process's limit in a long sequence.
      if (target.folder >= 0) close(target.folder);
      if (target.kind == TARGET_REFUSED) return Refusal{shown, "cannot be written: " + system_text(target.error)};
    } else {
      place = pending_place(output.path);
      // Only the output folder is made: a name in any other folder that is
      // not there cannot be written.
      const std::size_t slash = place.entry.rfind('/');
      // The part before the last slash must be the new folder's entry exactly: for "new",
      // "new/0001.bin" passes, but "new/sub/f.bin" and "newer/f.bin" do not.
      const bool in_new_folder = place.known && folder_pending.known && slash != std::string::npos &&
                                 place.device == folder_pending.device && place.inode == folder_pending.inode &&
                                 place.entry.compare(0, slash, folder_pending.entry) == 0 &&
                                 slash == folder_pending.entry.size();
      // Catches a delta file given the name of the folder that is about to be made.
      if (place.known && folder_pending.known && place.device == folder_pending.device &&
          place.inode == folder_pending.inode && place.entry == folder_pending.entry)
        return Refusal{shown, "is the output folder"};
      if (!in_new_folder) return Refusal{shown, "cannot be written: " + system_text(ENOENT)};
    }
    // A place that is not known has been refused above, so every output that gets here is really
    // compared.
    if (const std::optional<std::size_t> earlier = output_places_add(places, place, n)) {
      const Output& first = outputs[*earlier];
      // The file shown is named by its path alone, so the delta file is announced as such to set
      // it apart from the screens.
      return Refusal{shown, (output.role == "the delta file" ? "the delta file " : std::string{}) +
                                "is the same file as " + quoted_name(first.path) + ", " + first.role};
    }
  }
  return std::nullopt;
}
