/*
 * Unpacks ETC1 blocks into RGB888 or RGB565 pixels and reads the PKM header. etc1Decode walks the
 * image in 4x4 blocks, row by row, and hands each 8-byte block to decodeBlock. decodeBlock builds
 * two base colours and adds a modifier to each pixel. etc1Decode then copies only the pixels that
 * fall inside the image into the caller's rows. The header helpers read big-endian fields at fixed
 * offsets.
 */
#include "engine/rendering/Etc1.h"

#include <cstddef>
#include <cstdint>

namespace vane {

namespace {

// The row is chosen by a 3-bit table code and the column by a pixel's 2-bit index.
const int kModifiers[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},    {9, 29, -9, -29},
                              {13, 42, -13, -42}, {18, 60, -18, -60},  {24, 80, -24, -80},
                              {33, 106, -33, -106}, {47, 183, -47, -183}};

unsigned char clamp255(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Widen 4 or 5 bits to 8 by repeating the top bits: expand4(0xA) is 0xAA, and expand5(0x1F) is
// 255.
int expand4(unsigned v) { return static_cast<int>((v << 4) | v); }
int expand5(unsigned v) { return static_cast<int>((v << 3) | (v >> 2)); }

// A 3-bit two's complement difference, -4..3.
int signed3(unsigned v) { return v >= 4 ? static_cast<int>(v) - 8 : static_cast<int>(v); }

uint16_t readBE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Decodes one block into a 4x4 RGB array.
void decodeBlock(const unsigned char* block, unsigned char rgb[4][4][3]) {
  const uint32_t high = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                        (uint32_t(block[2]) << 8) | uint32_t(block[3]);
  const uint32_t low = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) |
                       (uint32_t(block[6]) << 8) | uint32_t(block[7]);
  const bool differential = (high & 2) != 0;
  const bool flip = (high & 1) != 0;

  int base[2][3];
  // In differential mode each channel has a 5-bit first base and a 3-bit signed offset for the
  // second, with the sum kept to 5 bits; otherwise each channel has two independent 4-bit bases.
  if (differential) {
    const unsigned shifts[3] = {27, 19, 11};
    for (int c = 0; c < 3; ++c) {
      const unsigned first = (high >> shifts[c]) & 0x1F;
      const unsigned second = (first + signed3((high >> (shifts[c] - 3)) & 7)) & 0x1F;
      base[0][c] = expand5(first);
      base[1][c] = expand5(second);
    }
  } else {
    const unsigned shifts[3] = {28, 20, 12};
    for (int c = 0; c < 3; ++c) {
      base[0][c] = expand4((high >> shifts[c]) & 0xF);
      base[1][c] = expand4((high >> (shifts[c] - 4)) & 0xF);
    }
  }
  // Table codes for sub-block 0 and sub-block 1, from bits 5-7 and bits 2-4.
  const unsigned table[2] = {(high >> 5) & 7, (high >> 2) & 7};

  for (unsigned x = 0; x < 4; ++x) {
    for (unsigned y = 0; y < 4; ++y) {
      // flip splits the block into top and bottom halves; otherwise it splits into left and right
      // halves.
      const unsigned sub = flip ? (y >= 2) : (x >= 2);
      const unsigned bit = x * 4 + y;  // pixel indices run down the columns
      // The index's high bit comes from the upper half of the low word and its low bit from the
      // lower half; for x=1, y=2 the bit is 6, so bits 22 and 6 are read.
      const unsigned index = (((low >> (bit + 16)) & 1) << 1) | ((low >> bit) & 1);
      const int delta = kModifiers[table[sub]][index];
      for (int c = 0; c < 3; ++c) rgb[y][x][c] = clamp255(base[sub][c] + delta);
    }
  }
}

}  // namespace

unsigned long long etc1EncodedSize(unsigned width, unsigned height) {
  // Each side is rounded up to whole blocks, in 64-bit arithmetic: 5x3 gives 2 x 1 blocks, which
  // is 16 bytes.
  return ((width + 3ULL) / 4) * ((height + 3ULL) / 4) * 8ULL;
}

int etc1Decode(const unsigned char* in, unsigned char* out, unsigned width, unsigned height,
               unsigned pixelSize, unsigned stride) {
  if (pixelSize != 2 && pixelSize != 3) return -1;
  unsigned char rgb[4][4][3];
  for (unsigned by = 0; by < height; by += 4) {
    for (unsigned bx = 0; bx < width; bx += 4) {
      decodeBlock(in, rgb);
      in += 8;
      for (unsigned y = 0; y < 4 && by + y < height; ++y) {
        unsigned char* row = out + static_cast<size_t>(by + y) * stride;
        for (unsigned x = 0; x < 4 && bx + x < width; ++x) {
          unsigned char* q = row + static_cast<size_t>(bx + x) * pixelSize;
          const unsigned char r = rgb[y][x][0], g = rgb[y][x][1], b = rgb[y][x][2];
          if (pixelSize == 3) {
            q[0] = r;
            q[1] = g;
            q[2] = b;
          } else {
            // RGB565 little-endian: the low byte holds green's low 3 bits and blue's 5, and the
            // high byte holds red's 5 and green's high 3.
            q[0] = static_cast<unsigned char>(((g >> 2) << 5) | (b >> 3));
            q[1] = static_cast<unsigned char>((r & 0xF8) | (g >> 5));
          }
        }
      }
    }
  }
  return 0;
}

bool isPkmHeaderValid(const unsigned char* header) {
  static const char kMagic[6] = {'P', 'K', 'M', ' ', '1', '0'};
  for (int i = 0; i < 6; ++i) {
    if (header[i] != static_cast<unsigned char>(kMagic[i])) return false;
  }
  if (readBE16(header + 6) != 0) return false;  // ETC1 RGB, no mipmaps
  const unsigned encodedWidth = readBE16(header + 8), encodedHeight = readBE16(header + 10);
  const unsigned width = readBE16(header + 12), height = readBE16(header + 14);
  return encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height &&
         encodedHeight - height < 4;
}

int readPkmWidth(const unsigned char* header) { return readBE16(header + 12); }
int readPkmHeight(const unsigned char* header) { return readBE16(header + 14); }

}  // namespace vane
