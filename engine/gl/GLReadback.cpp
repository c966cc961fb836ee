/*
 * Reads RGBA bytes with a pack alignment of 1, so rows lie back to back with no padding, then
 * reverses the row order in place so the top row comes first.
 */
#include "engine/gl/GLReadback.h"

#include <algorithm>

#include "engine/gl/GLExtensions.h"

namespace vane {
namespace gl {

std::vector<uint8_t> readPixelsTopFirst(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  flipRows(pixels.data(), static_cast<size_t>(width) * 4, height);
  return pixels;
}

void flipRows(uint8_t* data, size_t rowBytes, int height) {
  // An odd middle row stays put: height 5 swaps rows 0 and 4, then 1 and 3.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = data + rowBytes * static_cast<size_t>(y);
    uint8_t* b = data + rowBytes * static_cast<size_t>(height - 1 - y);
    std::swap_ranges(a, a + rowBytes, b);
  }
}

}  // namespace gl
}  // namespace vane
