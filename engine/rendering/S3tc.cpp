/*
 * Decodes S3TC images (variants 1, 3 and 5) into 32-bit pixels, one 4x4 block at a time, in row
 * order of blocks. For each block, s3tcDecode takes the alpha half (variants 3 and 5) and then the
 * colour half. It builds a four-colour palette from the two 5-6-5 endpoints and writes each pixel
 * as its palette colour with alpha added in the top byte. s3tcEncodedSize gives the number of
 * input bytes the decoder reads for an image.
 */
#include "engine/rendering/S3tc.h"

#include <cstddef>

namespace vane {

namespace blockalpha {

namespace {
uint64_t readLE64(const unsigned char* p) {
  uint64_t v = 0;
  // Byte 7 is shifted in first, so byte 0 ends up in the lowest bits (little-endian).
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

void explicitAlpha(const unsigned char* block, unsigned char alpha[16]) {
  const uint64_t bits = readLE64(block);
  // Four bits per pixel, lowest nibble first; times 17 spreads 0..15 over 0..255 (15 * 17 = 255).
  for (int i = 0; i < 16; ++i) alpha[i] = static_cast<unsigned char>(((bits >> (4 * i)) & 0xF) * 17);
}

void interpolatedAlpha(const unsigned char* block, unsigned char alpha[16]) {
  const unsigned a0 = block[0], a1 = block[1];
  unsigned table[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  // With a0 > a1, six steps lie between the endpoints; otherwise four, plus 0 and 255. Example: a0
  // = 70, a1 = 0 gives table[2] = 6 * 70 / 7 = 60.
  if (a0 > a1) {
    for (unsigned i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (unsigned i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  const uint64_t bits = readLE64(block);
  // The 3-bit indices start at bit 16, after the two endpoint bytes.
  for (int i = 0; i < 16; ++i) alpha[i] = static_cast<unsigned char>(table[(bits >> (16 + 3 * i)) & 7]);
}

}  // namespace blockalpha

namespace {

// 5-6-5 to a packed word: red (bits 11-15) in byte 0, green in byte 1, blue
// (bits 0-4) in byte 2; the low bits of red and blue stay zero.
uint32_t expandRedBlue(uint32_t c) { return ((c >> 8) & 0xF8) | ((c & 0x1F) << 19); }
uint32_t expandGreen(uint32_t c) {
  const uint32_t g = (c >> 5) & 0x3F;
  // The top two bits are copied into the low two, so 63 becomes 255.
  return ((g << 2) | (g >> 4)) << 8;
}

// Colour palette of a block; three-colour mode only for DXT1.
void palette(const unsigned char* block, bool dxt1, uint32_t colors[4]) {
  const uint32_t c0 = block[0] | (block[1] << 8);
  const uint32_t c1 = block[2] | (block[3] << 8);
  const uint32_t rb0 = expandRedBlue(c0), rb1 = expandRedBlue(c1);
  const uint32_t g0 = expandGreen(c0), g1 = expandGreen(c1);
  const uint32_t opaque = dxt1 ? 0xFF000000u : 0;
  colors[0] = rb0 | g0 | opaque;
  colors[1] = rb1 | g1 | opaque;
  // For DXT1, c0 <= c1 selects three colours: the midpoint, and a zero (transparent) fourth.
  if (dxt1 && c0 <= c1) {
    colors[2] = (((rb0 + rb1) >> 1) & 0xFF00FF) | (((g0 + g1) >> 1) & 0xFF00) | opaque;
    colors[3] = 0;
  } else {
    // Thirds as multiply by 21 and shift by 6, on both red-blue lanes at once.
    colors[2] = ((((2 * rb0 + rb1) * 21) >> 6) & 0xFF00FF) | ((((2 * g0 + g1) * 21) >> 6) & 0xFF00) |
                opaque;
    colors[3] = ((((rb0 + 2 * rb1) * 21) >> 6) & 0xFF00FF) | ((((g0 + 2 * g1) * 21) >> 6) & 0xFF00) |
                opaque;
  }
}

}  // namespace

unsigned long long s3tcEncodedSize(int width, int height, int blockSize) {
  if (width <= 0 || height <= 0) return 0;
  // Each side is rounded up to whole blocks: 5x5 with 8-byte blocks gives 2 * 2 * 8 = 32.
  return ((width + 3ULL) / 4) * ((height + 3ULL) / 4) * static_cast<unsigned long long>(blockSize);
}

void s3tcDecode(const unsigned char* encoded, unsigned int* out, int width, int height, int variant) {
  if (variant != 1 && variant != 3 && variant != 5) return;
  if (width <= 0 || height <= 0) return;
  const bool dxt1 = variant == 1;
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      unsigned char alpha[16] = {0};
      if (variant == 3) blockalpha::explicitAlpha(encoded, alpha);
      if (variant == 5) blockalpha::interpolatedAlpha(encoded, alpha);
      // Variants 3 and 5 use 16-byte blocks, with the alpha half first.
      if (!dxt1) encoded += 8;
      uint32_t colors[4];
      palette(encoded, dxt1, colors);
      const uint32_t indices = encoded[4] | (encoded[5] << 8) | (encoded[6] << 16) | (uint32_t(encoded[7]) << 24);
      encoded += 8;
      for (int y = 0; y < 4 && by + y < height; ++y) {
        unsigned int* row = out + static_cast<size_t>(by + y) * width + bx;
        for (int x = 0; x < 4 && bx + x < width; ++x) {
          const int i = 4 * y + x;
          // Edge pixels past the image are skipped, but the whole block has been consumed. Outside
          // DXT1 the palette's top byte is zero, so the added alpha fills it.
          row[x] = colors[(indices >> (2 * i)) & 3] + (uint32_t(alpha[i]) << 24);
        }
      }
    }
  }
}

}  // namespace vane
