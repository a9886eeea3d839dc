/*
 * Writes a binary PPM as a text header followed by the scaled rows from top to bottom, each built
 * in the same buffer.
 */
#include "programs/tessera-view/ppm_output.h"

#include <cstdio>
#include <vector>

#include "geometry/screen_geometry.h"
#include "writing/output_file.h"

OutputResult write_ppm(const char* path, const ScreenRaster& raster, int scale) {
  const int width = scaled_size(raster.width, scale);
  const int height = scaled_size(raster.height, scale);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * CHANNELS);

  OutputResult result;
  OutputFile file;
  if (!output_file_open(file, path)) {
    result.outcome = file.outcome;
    return result;
  }
  char header[64];
  const int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
  output_file_write(file, header, static_cast<std::size_t>(length));
  // A failed header or row ends the loop at once, so no further rows are scaled for a lost file.
  for (int y = 0; y < height && file.ok; ++y) {
    scaled_row(raster, scale, y, row.data());
    output_file_write(file, row.data(), row.size());
  }
  // Called after a failed write too, since its result decides ok and the outcome is read after it.
  result.ok = output_file_finish(file);
  result.outcome = file.outcome;
  return result;
}
