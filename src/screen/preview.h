#pragma once

#include "image/image.h"

// Copies preview rows 0-282, the rows that lie in the picture, into the
// 224 x 283 copy.
void copy_preview(const Image& preview, Image& preview_copy) noexcept;
