#pragma once
// Writing a picture as a P5, P6 or P7 file.

#include "image/image.h"
#include "writing/output_outcome.h"

struct OutputFile;

// Writes image to base + the extension of its kind, whole or not at all (see
// output_file.h): what became of it. A file that could not be written whole
// leaves what was there before as it was.
OutputOutcome image_save(const Image* image, const char* base) noexcept;

// The file image_save writes, into an output already open; false (and
// nothing written) for an unknown kind.
bool image_write(OutputFile& file, const Image& image) noexcept;
