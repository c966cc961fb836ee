#pragma once
// Saving pixels to image files: PNG through libpng, JPEG through libjpeg.
// Pixels are 8-bit channels, rows top to bottom, no padding between rows.
#include <cstdint>
#include <string>

namespace vane {
namespace host {

class ImageEncoder {
 public:
  enum class FileFormat { PNG, JPEG };

  // Encodes `channels` (3: RGB, 4: RGBA with straight alpha) per pixel into
  // `out`. JPEG takes RGB only; `jpegQuality` is 1 to 100.
  static bool encode(FileFormat format, int width, int height, int channels, const uint8_t* pixels,
                     std::string* out, std::string* error, int jpegQuality = 100);

  // Encodes and writes atomically: the bytes go to a temporary file beside
  // `path`, which replaces it only when complete and flushed, so a reader
  // never sees half a file and a failed write leaves the old file alone.
  static bool write(const std::string& path, FileFormat format, int width, int height, int channels,
                    const uint8_t* pixels, std::string* error, int jpegQuality = 100);

  // RGBA pixels as a PNG.
  static bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
                       std::string* error);
};

}  // namespace host
}  // namespace vane
