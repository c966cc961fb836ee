#include "engine/platform/host/ImageEncoder.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/HostError.h"

namespace vane {
namespace host {

namespace {
// Encodes into an open file; false when libpng reports an error.
bool encode(FILE* file, int width, int height, const uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);  // mirrored often; speed over size
  for (int y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool ImageEncoder::writePng(const std::string& path, int width, int height, const uint8_t* rgba,
                            std::string* error) {
  if (width <= 0 || height <= 0 || !rgba) return fail(error, "no pixels to write");
  if (path.empty()) return fail(error, "no file name");
  // An image is for anyone to look at.
  return FileIO::writeAtomically(
      path, [&](std::FILE* file) { return encode(file, width, height, rgba); }, 0666, error);
}

}  // namespace host
}  // namespace vane
