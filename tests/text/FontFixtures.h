#pragma once
// Bitmap-font fixtures written by the tests: page images, text-form files and
// binary-form files assembled block by block.
#include <cstdint>
#include <string>
#include <vector>

namespace vane {
namespace test {

using Bytes = std::vector<unsigned char>;

// A PNG of width x height whose every pixel is `rgba`.
void writeSolidPng(const std::string& path, int width, int height, uint32_t rgba);

// Binary form: "BMF", version 3, then the blocks in the order they are added.
class BinaryFnt {
 public:
  BinaryFnt();
  BinaryFnt& info(int top, int right, int bottom, int left);
  BinaryFnt& common(int lineHeight);
  BinaryFnt& pages(const std::vector<std::string>& names);
  BinaryFnt& character(uint32_t id, int x, int y, int w, int h, int xOffset, int yOffset, int xAdvance);
  BinaryFnt& kerning(uint32_t first, uint32_t second, int amount);
  // A raw block (any type, any size claim).
  BinaryFnt& block(int type, const Bytes& data, uint32_t claimedSize);
  BinaryFnt& block(int type, const Bytes& data) { return block(type, data, static_cast<uint32_t>(data.size())); }
  // Closes the pending chars and kerning blocks and answers the file.
  Bytes bytes();

 private:
  void flush();
  void raw(int type, const Bytes& data, uint32_t claimedSize);
  Bytes _out;
  Bytes _chars;
  Bytes _kernings;
};

}  // namespace test
}  // namespace vane
