#pragma once

#include "image/image.h"

// Copies preview rows 0-282 into the 224 x 283 copy and saves it as base.ppm.
// Best effort: a preview that cannot be written is passed over.
void write_preview(const Image& preview, Image& preview_copy, const char* base) noexcept;
