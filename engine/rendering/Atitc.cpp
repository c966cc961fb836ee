/*
 * Decodes ATC images 4x4 block by block: each block's colour half gives a palette of four packed
 * colours, 2-bit indices pick one per pixel, and the alpha half, read by the blockalpha helpers,
 * fills the top byte (255 for variant 1). Blocks on the right and bottom edges write only pixels
 * inside the image.
 */
#include "engine/rendering/Atitc.h"

#include <cstddef>
#include <cstdint>

#include "engine/rendering/S3tc.h"

namespace vane {

namespace {

// Widens the 6-bit field at bits 5..10 to 8 bits by repeating its top two bits at the bottom,
// placed in byte 1: a field of 0x3F gives 0xFF00.
uint32_t expandGreen565(uint32_t c) {
  const uint32_t g = (c >> 5) & 0x3F;
  return ((g << 2) | (g >> 4)) << 8;
}

void palette(const unsigned char* block, uint32_t colors[4]) {
  const uint32_t c0 = block[0] | (block[1] << 8);
  const uint32_t c1 = block[2] | (block[3] << 8);
  // Colour 0 is 5-5-5 with a mode bit on top; colour 1 is 5-6-5.
  const uint32_t rb0 = ((c0 & 0x1F) << 3) | (((c0 >> 10) & 0x1F) << 19);
  const uint32_t g0 = ((((c0 >> 4) & 0x3F) << 2) | ((c0 >> 8) & 3)) << 8;
  const uint32_t rb1 = ((c1 & 0x1F) << 3) | (((c1 >> 11) & 0x1F) << 19);
  const uint32_t g1 = expandGreen565(c1);
  if (c0 & 0x8000) {
    colors[0] = 0;
    // Mode bit set: the palette is black, colour 0 less a quarter of colour 1, then the two
    // endpoints.
    colors[1] = ((rb0 - (rb1 >> 2)) & 0xFF00FE) | ((g0 - (g1 >> 2)) & 0xFF00);
    colors[2] = rb0 | g0;
    colors[3] = rb1 | g1;
  } else {
    colors[0] = rb0 | g0;
    // Bytes 0 and 2 are worked in one word; times 21 then >> 6 is near a third, so endpoints 255
    // and 0 give (510*21)>>6 = 167.
    colors[1] = ((((2 * rb0 + rb1) * 21) >> 6) & 0xFF00FF) | ((((2 * g0 + g1) * 21) >> 6) & 0xFF00);
    colors[2] = ((((rb0 + 2 * rb1) * 21) >> 6) & 0xFF00FF) | ((((g0 + 2 * g1) * 21) >> 6) & 0xFF00);
    colors[3] = rb1 | g1;
  }
}

}  // namespace

void atitcDecode(const unsigned char* encoded, unsigned int* out, int width, int height, int variant) {
  if (variant != 1 && variant != 3 && variant != 5) return;
  if (width <= 0 || height <= 0) return;
  for (int by = 0; by < height; by += 4) {
    for (int bx = 0; bx < width; bx += 4) {
      unsigned char alpha[16];
      for (unsigned char& a : alpha) a = 255;
      if (variant == 3) blockalpha::explicitAlpha(encoded, alpha);
      if (variant == 5) blockalpha::interpolatedAlpha(encoded, alpha);
      // Variants 3 and 5 lead each block with 8 alpha bytes; every variant then has 8 colour
      // bytes, indices in the last four.
      if (variant != 1) encoded += 8;
      uint32_t colors[4];
      palette(encoded, colors);
      const uint32_t indices = encoded[4] | (encoded[5] << 8) | (encoded[6] << 16) | (uint32_t(encoded[7]) << 24);
      encoded += 8;
      for (int y = 0; y < 4 && by + y < height; ++y) {
        unsigned int* row = out + static_cast<size_t>(by + y) * width + bx;
        for (int x = 0; x < 4 && bx + x < width; ++x) {
          const int i = 4 * y + x;
          row[x] = colors[(indices >> (2 * i)) & 3] + (uint32_t(alpha[i]) << 24);
        }
      }
    }
  }
}

}  // namespace vane
