// tessera-view: draws a tessera screen file as a PNG or PPM picture.
// Usage: tessera-view [--scale N] [--border N] SCREEN_FILE OUTPUT

#include "programs/common/output_clash.h"
#include "programs/common/program_main.h"
#include "programs/common/program_messages.h"
#include "screen/screen_file_read.h"
#include "programs/tessera-view/messages.h"
#include "programs/tessera-view/png_output.h"
#include "programs/tessera-view/ppm_output.h"
#include "screen/screen_raster.h"
#include "programs/tessera-view/view_options.h"

namespace {

int run_tessera_view(int argc, char** argv) {
  const ViewOptions options = parse_view_options(argc, argv);
  switch (options.action) {
    case VIEW_HELP:
      print_usage(stdout);
      return EXIT_DONE;
    case VIEW_VERSION:
      print_version(stdout);
      return EXIT_DONE;
    case VIEW_USAGE_ERROR:
      print_usage_error(options.error);
      return EXIT_USAGE;
    case VIEW_RUN:
      break;
  }

  // The screen file is read whole and checked before the output is created,
  // so a bad one leaves nothing behind.
  const ScreenFileRead read = screen_file_read(options.screen_path.c_str());
  if (read.fault != SCREEN_FILE_OK) {
    print_program_failure(VIEW_PROGRAM, options.screen_path, screen_fault_text(read));
    return EXIT_FAILED;
  }
  // Writing over the screen file would replace it with its own picture (or,
  // should the write fail, lose it).
  if (output_is_input(options.output_path, {read.source})) {
    print_program_failure(VIEW_PROGRAM, options.output_path, OUTPUT_IS_SCREEN_FILE);
    return EXIT_FAILED;
  }
  const ScreenRaster raster = render_screen(*read.screen, {read.bck, read.brd, read.aux}, options.border);
  const OutputResult written = options.format == OUTPUT_PNG
                                   ? write_png(options.output_path.c_str(), raster, options.scale)
                                   : write_ppm(options.output_path.c_str(), raster, options.scale);
  if (!written.ok) {
    print_program_failure(VIEW_PROGRAM, options.output_path, output_fault_text(written));
    return EXIT_FAILED;
  }
  report_written(VIEW_PROGRAM, options.output_path, written.outcome);
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) { return program_main(VIEW_PROGRAM, run_tessera_view, argc, argv, true); }
