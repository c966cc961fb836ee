#pragma once
// Image fixtures made with the libraries' own writers, and file reading.
#include <string>
#include <vector>

namespace vane {
namespace test {

using Bytes = std::vector<unsigned char>;

Bytes readFileBytes(const std::string& path);

// colorType and bitDepth as libpng takes them; `pixels` packed as that format expects.
Bytes writePng(int width, int height, int colorType, int bitDepth, const Bytes& pixels,
               const Bytes& trnsGreyOrRgb = {});
Bytes writeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 100);
Bytes writeTiffRGB(int width, int height, const Bytes& rgb);
Bytes writeWebpLossless(int width, int height, const Bytes& rgba);
// windowBits 15 + 16 makes a gzip stream, 15 a zlib one.
Bytes deflateBytes(const Bytes& in, int windowBits);

}  // namespace test
}  // namespace vane
