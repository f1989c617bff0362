/*
 * Encodes 8-bit RGB samples into a PNG held in a byte vector, using libpng with a write callback
 * in place of a file. EncodePng registers the vector as libpng's I/O pointer, and AppendBytes gets
 * it back for each piece of output. A libpng error during encoding jumps back into EncodePng,
 * which frees both structs and returns false.
 */
#include "common/png.h"

#include <csetjmp>
#include <new>

#include <png.h>

namespace sv {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    bytes->insert(bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // Not thrown through libpng: its own way out frees what it holds.
    png_error(png, "out of memory");
  }
}

// Passed explicitly because libpng replaces a null flush callback with its stdio one, which would
// treat the vector as a FILE.
void NoFlush(png_structp) {}

}  // namespace

bool EncodePng(const std::uint8_t* rgb, int width, int height, const PngSettings& settings,
               std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Errors in the calls below land here by longjmp; png and info are not changed after this point,
  // so they can still be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  if (settings.level >= 0) png_set_compression_level(png, settings.level);
  if (!settings.filterRows) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace sv
