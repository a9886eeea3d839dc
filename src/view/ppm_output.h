#pragma once

#include "view/output_result.h"
#include "view/screen_raster.h"

// Writes the scaled raster as a P6 file with the preview's three-line header.
// A regular file that could not be written whole is removed.
OutputResult write_ppm(const char* path, const ScreenRaster& raster, int scale);
