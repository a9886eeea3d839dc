#pragma once

#include "programs/tessera-view/output_result.h"
#include "screen/screen_raster.h"

// Writes the scaled raster as an 8-bit RGB PNG through libpng, whole or not at
// all: an output that could not be written whole leaves what was there before
// as it was (see output_file.h).
OutputResult write_png(const char* path, const ScreenRaster& raster, int scale);
