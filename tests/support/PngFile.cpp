/*
 * Uses libpng's simplified API: reads the header, asks for 8-bit RGBA whatever the file stores,
 * decodes into a buffer sized by PNG_IMAGE_SIZE, and fills out only on success.
 */
#include "support/PngFile.h"

#include <png.h>

#include <cstring>

namespace vane {
namespace test {

bool readPng(const std::string& path, PngPixels* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // Stride 0 means packed rows.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgba = std::move(pixels);
  return true;
}

}  // namespace test
}  // namespace vane
