#pragma once
// Reads a PNG file back into RGBA pixels, for tests that check written images.
#include <cstdint>
#include <string>
#include <vector>

namespace vane {
namespace test {

struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// False when the file is missing or not a complete PNG.
bool readPng(const std::string& path, PngPixels* out);

}  // namespace test
}  // namespace vane
