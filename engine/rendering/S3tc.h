#pragma once
// S3TC (DXT1, DXT3, DXT5) blocks turned into RGBA pixels: one 32-bit word per
// pixel with R, G, B, A in bytes 0..3, rows of `width` words.
#include <cstdint>

namespace vane {

// variant 1 DXT1, 3 DXT3, 5 DXT5; any other variant decodes nothing. Only the
// pixels inside the image are written; the caller supplies every block.
void s3tcDecode(const unsigned char* encoded, unsigned int* out, int width, int height, int variant);

// Bytes of one level: ceil(w/4) x ceil(h/4) blocks of 8 (DXT1) or 16 bytes.
unsigned long long s3tcEncodedSize(int width, int height, int blockSize);

namespace blockalpha {

// The 16 alphas of a 64-bit little-endian alpha block, pixel (x, y) at 4y + x.
void explicitAlpha(const unsigned char* block, unsigned char alpha[16]);
void interpolatedAlpha(const unsigned char* block, unsigned char alpha[16]);

}  // namespace blockalpha
}  // namespace vane
