#pragma once
// ETC1 blocks (8 bytes each, big-endian) turned into plain RGB pixels, and the
// 16-byte PKM header that carries them.

namespace vane {

constexpr unsigned kPkmHeaderSize = 16;

// Decodes ceil(width/4) x ceil(height/4) blocks from `in` into `out`, rows of
// `stride` bytes, `pixelSize` 3 (R, G, B) or 2 (RGB565, little-endian).
// Pixels of edge blocks outside the image are not written. Answers 0, or -1
// for another pixel size. The caller supplies enough input for all blocks.
int etc1Decode(const unsigned char* in, unsigned char* out, unsigned width, unsigned height,
               unsigned pixelSize, unsigned stride);

// Bytes needed for the blocks of an image of that size.
unsigned long long etc1EncodedSize(unsigned width, unsigned height);

// "PKM 10", format 0, and encoded sizes at most 3 above the sizes (the header
// must have kPkmHeaderSize bytes).
bool isPkmHeaderValid(const unsigned char* header);
int readPkmWidth(const unsigned char* header);
int readPkmHeight(const unsigned char* header);

}  // namespace vane
