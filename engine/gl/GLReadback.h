#pragma once
// Reading pixels back from the bound framebuffer. GL hands rows bottom to
// top; images, files and tests want them top to bottom.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vane {
namespace gl {

// The RGBA8 rectangle at (x, y) of the bound framebuffer, top row first;
// empty for an empty rectangle.
std::vector<uint8_t> readPixelsTopFirst(int x, int y, int width, int height);

// Reverses the order of `height` rows of `rowBytes` each, in place.
void flipRows(uint8_t* data, size_t rowBytes, int height);

}  // namespace gl
}  // namespace vane
