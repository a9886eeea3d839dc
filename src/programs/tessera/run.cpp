#include "programs/tessera/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "conversion/conversion.h"
#include "conversion/thread_count.h"
#include "file_identity/file_identity.h"
#include "file_identity/same_output.h"
#include "image/image.h"
#include "programs/common/output_clash.h"
#include "programs/common/program_messages.h"
#include "reading/picture_read.h"
#include "screen/screen_file.h"
#include "writing/picture_write.h"

namespace {

constexpr const char* PROGRAM = "tessera";
constexpr int ARGUMENT_COUNT = 3;

TesseraRun failed(std::string file, std::string fault) { return {EXIT_FAILED, std::move(file), std::move(fault)}; }

// Why no picture could be loaded from base: the loader tries each kind's
// ending in turn and takes the first file whose first line is its kind's.
TesseraRun unreadable(const char* base) {
  for (const char* ending : {".pgm", ".ppm", ".pfm"}) {
    const std::string path = std::string(base) + ending;
    if (std::FILE* stream = std::fopen(path.c_str(), "rb")) {
      std::fclose(stream);
      return failed(path, "not a picture tessera reads (a 224 x 283 P6 picture)");
    }
  }
  const std::string path = std::string(base) + ".ppm";
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  const int error = errno;
  if (stream != nullptr) std::fclose(stream);
  return failed(path, "cannot open: " + system_text(error));
}

// The name of the file the picture came from, for a message.
std::string loaded_name(const char* base, const FileIdentity& input) {
  for (const char* ending : {".pgm", ".ppm", ".pfm"}) {
    const std::string path = std::string(base) + ending;
    if (same_file(file_identity_at(path.c_str()), input)) return path;
  }
  return base;
}

// tessera prints no message of its own but where a file was lost or may not
// last: a file left empty, or a replacement whose folder was not synced.
// A warning that cannot be made for want of memory is passed over, not the run.
void warn_of(const OutputOutcome& outcome, const char* path) noexcept try {
  const std::string warning = output_warning_text(outcome);
  if (!warning.empty()) print_program_failure(PROGRAM, path, warning);
} catch (...) {
}

}  // namespace

TesseraRun run_tessera(int argc, char** argv) {
  if (argc != ARGUMENT_COUNT + 1) return failed("", "usage: tessera INPUT_BASE PREVIEW_BASE SCREEN_FILE");
  const char* input_base = argv[1];
  const char* preview_base = argv[2];
  const char* screen_path = argv[3];

  FileIdentity input_file;
  ImagePtr input = image_load(input_base, &input_file);
  if (!input) return unreadable(input_base);
  if (!is_convertible_picture(*input))
    return failed(loaded_name(input_base, input_file),
                  "is " + std::to_string(input->width) + " x " + std::to_string(input->height) +
                      (input->kind == KIND_RGB24 ? "" : " and not RGB") + "; tessera takes a 224 x 283 P6 picture");
  // Before any work: neither output may be the picture itself. The preview is
  // an RGB picture, saved as PREVIEW_BASE.ppm.
  const std::optional<std::string> preview_path = path_concat(preview_base, image_extension(KIND_RGB24));
  if (!preview_path) return failed(preview_base, "the name is too long");
  for (const std::string& output : {*preview_path, std::string(screen_path)})
    if (output_is_input(output, {input_file})) return failed(output, "is the input picture");
  // Nor may the two outputs be one file: the screen file would bury the
  // preview.
  if (outputs_are_one_file(preview_path->c_str(), screen_path))
    return failed(screen_path, "is the same file as the preview " + *preview_path);
  std::optional<Conversion> conversion = convert_picture(*input, stderr_progress(), search_thread_count());
  if (!conversion) return failed(loaded_name(input_base, input_file), "out of memory");

  // The preview is complete before the screen file is opened, and a preview
  // that cannot be written is passed over.
  warn_of(image_save(conversion->preview.get(), preview_base), preview_path->c_str());
  conversion->preview.reset();
  input.reset();

  const OutputOutcome screen = write_screen_bytes(conversion->screen_file, screen_path);
  warn_of(screen, screen_path);
  if (!output_written(screen)) return failed(screen_path, output_failure_text(screen));
  return {EXIT_DONE, {}, {}};
}

int run_and_tell(int argc, char** argv) {
  const TesseraRun run = run_tessera(argc, argv);
  if (run.status != EXIT_DONE && isatty(STDERR_FILENO)) {
    if (run.file.empty())
      print_program_line(PROGRAM, run.fault);
    else
      print_program_failure(PROGRAM, run.file, run.fault);
  }
  return run.status;
}
