// tessera-view: draws a tessera screen file as a PNG or PPM picture.
// Usage: tessera-view [--scale N] [--border N] SCREEN_FILE OUTPUT

#include <signal.h>

#include <cstdio>
#include <new>

#include "file_identity/file_identity.h"
#include "screen/screen_file_read.h"
#include "programs/tessera-view/messages.h"
#include "programs/tessera-view/png_output.h"
#include "programs/tessera-view/ppm_output.h"
#include "screen/screen_raster.h"
#include "programs/tessera-view/view_options.h"

int main(int argc, char** argv) try {
  // Past a file-size limit a write then fails with EFBIG instead of the signal
  // ending the process, so a partial output is dropped like any other.
  signal(SIGXFSZ, SIG_IGN);
  const ViewOptions options = parse_view_options(argc, argv);
  switch (options.action) {
    case VIEW_HELP:
      print_usage(stdout);
      return VIEW_EXIT_SUCCESS;
    case VIEW_VERSION:
      print_version(stdout);
      return VIEW_EXIT_SUCCESS;
    case VIEW_USAGE_ERROR:
      print_usage_error(options.error);
      return VIEW_EXIT_USAGE;
    case VIEW_RUN:
      break;
  }

  // The screen file is read whole and checked before the output is created,
  // so a bad one leaves nothing behind.
  const ScreenFileRead read = screen_file_read(options.screen_path.c_str());
  if (read.fault != SCREEN_FILE_OK) {
    print_failure(options.screen_path, screen_fault_text(read));
    return VIEW_EXIT_FAILURE;
  }
  // Writing over the screen file would replace it with its own picture (or,
  // should the write fail, lose it).
  if (same_file(file_identity_at(options.output_path.c_str()), read.source)) {
    print_failure(options.output_path, OUTPUT_IS_SCREEN_FILE);
    return VIEW_EXIT_FAILURE;
  }
  const ScreenRaster raster = render_screen(*read.screen, read.bck, read.brd, read.aux, options.border);
  const OutputResult written = options.format == OUTPUT_PNG
                                   ? write_png(options.output_path.c_str(), raster, options.scale)
                                   : write_ppm(options.output_path.c_str(), raster, options.scale);
  if (!written.ok) {
    print_failure(options.output_path, output_fault_text(written));
    return VIEW_EXIT_FAILURE;
  }
  const std::string warning = output_warning_text(written.outcome);
  if (!warning.empty()) print_failure(options.output_path, warning);
  return VIEW_EXIT_SUCCESS;
} catch (const std::bad_alloc&) {
  std::fprintf(stderr, "tessera-view: out of memory\n");
  return VIEW_EXIT_FAILURE;
}
