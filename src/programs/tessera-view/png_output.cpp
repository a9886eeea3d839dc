#include "programs/tessera-view/png_output.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "geometry/screen_geometry.h"
#include "writing/output_file.h"

namespace {

constexpr int PNG_BIT_DEPTH = 8;

struct PngContext {
  OutputFile* file;
  char* detail;
};

// libpng's own handler would print to standard error; the reason is kept for
// the one message tessera-view prints, and the encoder is left by longjmp.
void on_png_error(png_structp png, png_const_charp message) {
  const PngContext* context = static_cast<const PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->detail, OUTPUT_DETAIL_CAPACITY, "%s", message);
  png_longjmp(png, 1);
}

// A warning does not spoil the file, so it is not worth a line of its own.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, std::size_t length) {
  OutputFile& file = *static_cast<const PngContext*>(png_get_io_ptr(png))->file;
  output_file_write(file, data, length);
  if (!file.ok) png_error(png, "write failed");
}

// output_file_finish flushes and reports the tail.
void on_png_flush(png_structp) {}

// Holds no object with a destructor, since libpng leaves it by longjmp on any
// failure; the row buffer belongs to the caller for that reason.
bool encode_png(PngContext& context, const ScreenRaster& raster, int scale, std::uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &context, on_png_write, on_png_flush);
  const int width = scaled_size(raster.width, scale);
  const int height = scaled_size(raster.height, scale);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), PNG_BIT_DEPTH,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    scaled_row(raster, scale, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

OutputResult write_png(const char* path, const ScreenRaster& raster, int scale) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(scaled_size(raster.width, scale)) * CHANNELS);

  OutputResult result;
  OutputFile file;
  if (!output_file_open(file, path)) {
    result.outcome = file.outcome;
    return result;
  }
  PngContext context{&file, result.detail};
  const bool encoded = encode_png(context, raster, scale, row.data());
  if (!encoded) file.ok = false;  // so that finish drops the partial file
  result.ok = output_file_finish(file) && encoded;
  result.outcome = file.outcome;
  return result;
}
