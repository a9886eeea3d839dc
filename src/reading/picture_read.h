#pragma once
// Reading the P5, P6 and P7 files.

#include "image/image.h"

struct FileIdentity;

// The image read from base + ".pgm", ".ppm" or ".pfm" (first that opens with
// its magic), or null. source, when given, is set to the file that was read
// (the one that opened with its magic, even if the rest of it failed).
ImagePtr image_load(const char* base, FileIdentity* source = nullptr) noexcept;

// The image in the file named path itself (no extension tried), read as
// image_load reads one, or null. open_error, when given, is the errno of a
// file that could not be opened, else 0.
ImagePtr image_load_file(const char* path, FileIdentity* source = nullptr, int* open_error = nullptr) noexcept;
