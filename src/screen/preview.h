#pragma once

#include "image/image.h"

// Copies preview rows 0-282, the rows that lie in the picture, into the
// 224 x 283 copy.
void copy_preview(const Image& preview, Image& preview_copy) noexcept;

// copy_preview, then saves the copy as base.ppm. Best effort: a preview that
// cannot be written is passed over.
void write_preview(const Image& preview, Image& preview_copy, const char* base) noexcept;
