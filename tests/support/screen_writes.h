#pragma once
// A screen and its preview written in one call, for the tests of the files.

#include "image/image.h"
#include "screen/screen_image.h"

// Rows 0-282 of preview copied into the 224 x 283 copy, then saved as
// base.ppm. Best effort: a preview that
// cannot be written is passed over.
void write_preview(const Image& preview, Image& preview_copy, const char* base) noexcept;

// encode_screen_file, then write_screen_bytes.
bool write_screen_file(const ScreenImage& screen, const char* path, int bck, int brd, int aux) noexcept;
