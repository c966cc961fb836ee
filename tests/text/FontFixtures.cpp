/*
 * Writes bitmap-font test fixtures: a one-colour PNG through libpng, and binary font files built
 * by BinaryFnt. Header, info, common and pages blocks go straight into _out, while character and
 * kerning records wait in their own buffers so consecutive calls share one block. block and bytes
 * flush those buffers first, so blocks stay in call order with characters (type 4) before kernings
 * (type 5).
 */
#include "FontFixtures.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace vane {
namespace test {

namespace {
// Little-endian low 16 bits of v; negatives keep their two's-complement bits, so -3 gives 0xFD
// 0xFF, and values above 65535 are cut.
void put16(Bytes& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

void writeSolidPng(const std::string& path, int width, int height, uint32_t rgba) {
  // Four bytes per pixel; rgba is unpacked from its top byte down, so 0xFF000080 gives red 255,
  // alpha 128.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = (rgba >> 24) & 0xFF;
    pixels[i + 1] = (rgba >> 16) & 0xFF;
    pixels[i + 2] = (rgba >> 8) & 0xFF;
    pixels[i + 3] = rgba & 0xFF;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // A zero row stride lets libpng derive it from the width; failure throws rather than leaving the
  // test without its page.
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot write " + path);
  }
}

BinaryFnt::BinaryFnt() {
  // Only the first four bytes are copied: the magic and the version byte, not the literal's
  // terminating zero.
  static const char kHeader[] = "BMF\x03";
  _out.assign(kHeader, kHeader + 4);
}

BinaryFnt& BinaryFnt::info(int top, int right, int bottom, int left) {
  Bytes data(14, 0);
  data[7] = static_cast<unsigned char>(top);
  data[8] = static_cast<unsigned char>(right);
  data[9] = static_cast<unsigned char>(bottom);
  data[10] = static_cast<unsigned char>(left);
  data.push_back(0);  // empty font name
  return block(1, data);
}

BinaryFnt& BinaryFnt::common(int lineHeight) {
  Bytes data;
  // lineHeight takes 16 bits, then zeros pad the block to 15 bytes.
  put16(data, lineHeight);
  data.resize(15, 0);
  return block(2, data);
}

BinaryFnt& BinaryFnt::pages(const std::vector<std::string>& names) {
  Bytes data;
  for (const std::string& name : names) {
    data.insert(data.end(), name.begin(), name.end());
    data.push_back(0);
  }
  return block(3, data);
}

BinaryFnt& BinaryFnt::character(uint32_t id, int x, int y, int w, int h, int xOffset, int yOffset, int xAdvance) {
  // Each record is 20 bytes: a 4-byte id, seven 16-bit fields and two trailing bytes.
  put32(_chars, id);
  put16(_chars, x);
  put16(_chars, y);
  put16(_chars, w);
  put16(_chars, h);
  put16(_chars, xOffset);
  put16(_chars, yOffset);
  put16(_chars, xAdvance);
  _chars.push_back(0);
  _chars.push_back(15);
  return *this;
}

BinaryFnt& BinaryFnt::kerning(uint32_t first, uint32_t second, int amount) {
  put32(_kernings, first);
  put32(_kernings, second);
  put16(_kernings, amount);
  return *this;
}

BinaryFnt& BinaryFnt::block(int type, const Bytes& data, uint32_t claimedSize) {
  // Pending characters and kernings must be written before this block, or they would follow it in
  // the file.
  flush();
  raw(type, data, claimedSize);
  return *this;
}

void BinaryFnt::raw(int type, const Bytes& data, uint32_t claimedSize) {
  _out.push_back(static_cast<unsigned char>(type));
  // The size written is the claim, which may differ from data's real length.
  put32(_out, claimedSize);
  _out.insert(_out.end(), data.begin(), data.end());
}

void BinaryFnt::flush() {
  if (!_chars.empty()) {
    raw(4, _chars, static_cast<uint32_t>(_chars.size()));
    _chars.clear();
  }
  if (!_kernings.empty()) {
    raw(5, _kernings, static_cast<uint32_t>(_kernings.size()));
    _kernings.clear();
  }
}

Bytes BinaryFnt::bytes() {
  // Clears the pending buffers, so a second call returns the same bytes.
  flush();
  return _out;
}

}  // namespace test
}  // namespace vane
