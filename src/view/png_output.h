#pragma once

#include "view/output_result.h"
#include "view/screen_raster.h"

// Writes the scaled raster as an 8-bit RGB PNG through libpng. A regular file
// that could not be written whole is removed.
OutputResult write_png(const char* path, const ScreenRaster& raster, int scale);
