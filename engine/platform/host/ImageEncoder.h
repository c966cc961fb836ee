#pragma once
// Saving pixels to image files.
#include <cstdint>
#include <string>

namespace vane {
namespace host {

class ImageEncoder {
 public:
  // Writes RGBA pixels (rows top to bottom) as a PNG. Atomic: the image goes
  // to a temporary file beside `path`, which is renamed over it only when
  // complete, so a reader never sees half a file.
  static bool writePng(const std::string& path, int width, int height, const uint8_t* rgba,
                       std::string* error);
};

}  // namespace host
}  // namespace vane
