/*
 * Expands a delta file by reading it whole, decoding it into screens and writing each one under
 * its frame number. The order matters: decoding and the checks on the folder and names come first,
 * then the folder is made, and only then are the screens staged and committed together. Faults up
 * to the making of the folder are printed here, while a failed add or commit only sets the exit
 * status.
 */
#include "programs/tessera-frames/delta_expand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "sequence/delta_file.h"
#include "programs/tessera-frames/frames_checks.h"
#include "programs/tessera-frames/frames_messages.h"
#include "programs/tessera-frames/staged_outputs.h"
#include "file_identity/file_identity.h"
#include "screen/screen_file.h"

namespace {

constexpr mode_t NEW_FOLDER_MODE = 0777;  // less the umask, as mkdir(1) makes one
constexpr int LEAST_DIGITS = 4;

// The width follows the count, not the number, so that the names of one run sort in frame order:
// frame 7 of 9999 is 0007.bin, of 10000 it is 00007.bin.
std::string numbered(std::size_t number, std::size_t count) {
  int digits = LEAST_DIGITS;
  for (std::size_t top = 10000; top <= count; top *= 10) ++digits;
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text + ".bin";
}

}  // namespace

int expand_delta_run(const FramesOptions& options) {
  const std::string& path = options.expand_path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    print_program_failure(FRAMES_PROGRAM, quoted_name(path), std::string("cannot open: ") + std::strerror(errno));
    return EXIT_FAILED;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    print_program_failure(FRAMES_PROGRAM, quoted_name(path), std::string("cannot be read: ") + std::strerror(errno));
    return EXIT_FAILED;
  }
  std::vector<ScreenFileBytes> screens;
  std::string fault;
  if (!delta_read(bytes, screens, fault)) {
    print_program_failure(FRAMES_PROGRAM, quoted_name(path), "not a delta file: " + fault);
    return EXIT_FAILED;
  }
  bool exists = false;
  if (auto refused = check_output_folder(options.output_dir, exists)) {
    print_program_failure(FRAMES_PROGRAM, refused->file, refused->fault);
    return EXIT_FAILED;
  }
  std::vector<FrameNames> outputs;
  for (std::size_t k = 0; k < screens.size(); ++k) {
    FrameNames names;
    // Not a file's name but a label, which check_outputs puts in its messages to tell the frames
    // apart.
    names.path = path + " frame " + std::to_string(k + 1);
    names.screen_path = (options.output_dir.back() == '/' ? options.output_dir : options.output_dir + "/") +
                        numbered(k + 1, screens.size());
    outputs.push_back(names);
  }
  // The delta file is the one input, so no screen may be written over it. There are no previews
  // and no delta output to check.
  if (auto refused = check_outputs(options.output_dir, outputs, {file_identity_at(path.c_str())}, false, ""))  {
    print_program_failure(FRAMES_PROGRAM, refused->file, refused->fault);
    return EXIT_FAILED;
  }
  // EEXIST is accepted, since the folder may have appeared after the check.
  if (!exists && mkdir(options.output_dir.c_str(), NEW_FOLDER_MODE) != 0 && errno != EEXIST) {
    print_program_failure(FRAMES_PROGRAM, quoted_name(options.output_dir), std::string("cannot create the folder: ") + std::strerror(errno));
    return EXIT_FAILED;
  }
  StagedOutputs staged;
  staged_outputs_make_room(screens.size());
  // The first failure returns before the commit.
  for (std::size_t k = 0; k < screens.size(); ++k)
    if (!staged_outputs_add(staged, outputs[k].screen_path, [&](OutputFile& file) {
          output_file_write(file, screens[k].data(), screens[k].size());
        }))
      return EXIT_FAILED;
  return staged_outputs_commit(staged) ? EXIT_DONE : EXIT_FAILED;
}
