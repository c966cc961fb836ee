/*
 * Decodes a TGA image held in memory into a malloc'd pixel block inside an ImageTGA. tgaLoadBuffer
 * reads the 18-byte header and reports colour-mapped, unsupported or truncated files through the
 * status field. It then converts pixels packet by packet for run-length types, or one by one for
 * raw ones, with storePixel doing the byte reordering for both paths. A last pass puts rows top
 * first and columns left to right, so every successful load has the same orientation.
 */
#include "engine/rendering/Tga.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/gl/GLReadback.h"

namespace vane {

namespace {

// The fixed header; the image id, the colour map and the pixel data follow it in that order.
constexpr long kHeaderSize = 18;
// A run packet of 128 pixels costs one byte more than one pixel.
constexpr unsigned long long kMaxRunExpansion = 128;

// TGA's A1R5G5B5 little-endian to the native R5G5B5A1 short GL takes.
uint16_t toRGB5A1(const unsigned char* p, bool hasAlphaBit) {
  const unsigned v = p[0] | (p[1] << 8);
  const unsigned r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
  // Without alpha bits in the descriptor the top bit is ignored and every pixel comes out opaque.
  const unsigned a = hasAlphaBit ? (v >> 15) & 1 : 1;
  // Example: input short 0x7C00 (red 31, no alpha bit) gives r=31, g=0, b=0, a=1, so 31<<11 | 1 =
  // 0xF801.
  return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | a);
}

void storePixel(unsigned char* out, const unsigned char* in, int bytes, bool hasAlphaBit) {
  switch (bytes) {
    case 1:
      out[0] = in[0];
      break;
    case 2: {
      const uint16_t v = toRGB5A1(in, hasAlphaBit);
      // memcpy stores the short in native byte order without assuming `out` is aligned for a
      // uint16_t.
      std::memcpy(out, &v, 2);
      break;
    }
    default:  // BGR(A) to RGB(A)
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (bytes == 4) out[3] = in[3];
      break;
  }
}

// Runs and raw packets until every pixel is filled; false when input runs out.
bool decodeRunLength(const unsigned char* in, unsigned long long available, unsigned char* out,
                     unsigned long long pixels, int bytes, bool hasAlphaBit) {
  // pos walks the input bytes; done counts the output pixels written so far.
  unsigned long long pos = 0;
  unsigned long long done = 0;
  while (done < pixels) {
    if (pos >= available) return false;
    const unsigned char packet = in[pos++];
    // A packet longer than the pixels left is cut at the last pixel: what
    // it names past the image is not read, and the image is whole.
    const unsigned long long count = std::min((packet & 0x7F) + 1ULL, pixels - done);
    // High bit set means a run: one pixel value repeated count times. Otherwise count literal
    // pixels follow. For example, 0x83 is a run of 4 and 0x02 is 3 raw pixels.
    if (packet & 0x80) {
      // A run needs one whole pixel of input. It is read once and written count times, so pos
      // advances by only one pixel.
      if (available - pos < static_cast<unsigned>(bytes)) return false;
      for (unsigned long long i = 0; i < count; ++i, ++done) {
        storePixel(out + done * bytes, in + pos, bytes, hasAlphaBit);
      }
      pos += bytes;
    } else {
      // Checks that count whole pixels remain before any of them is read.
      if ((available - pos) / bytes < count) return false;
      for (unsigned long long i = 0; i < count; ++i, ++done, pos += bytes) {
        storePixel(out + done * bytes, in + pos, bytes, hasAlphaBit);
      }
    }
  }
  return true;
}


// Reverses each row in place; with an odd width the middle pixel stays put.
void mirrorColumns(unsigned char* data, int width, int height, int bytes) {
  for (int y = 0; y < height; ++y) {
    unsigned char* row = data + static_cast<size_t>(y) * width * bytes;
    for (int x = 0; x < width / 2; ++x) {
      for (int i = 0; i < bytes; ++i) std::swap(row[x * bytes + i], row[(width - 1 - x) * bytes + i]);
    }
  }
}

}  // namespace

ImageTGA* tgaLoadBuffer(const unsigned char* buffer, long size) {
  auto* tga = new ImageTGA();
  if (!buffer || size < kHeaderSize) {
    tga->status = kTgaErrorMemory;
    return tga;
  }
  const unsigned idLength = buffer[0];
  const unsigned colorMapType = buffer[1];
  tga->type = buffer[2];
  // Header fields are little-endian: bytes 0x00 0x02 at offsets 12 and 13 give a width of 512.
  const unsigned colorMapLength = buffer[5] | (buffer[6] << 8);
  const unsigned colorMapEntryBits = buffer[7];
  tga->width = buffer[12] | (buffer[13] << 8);
  tga->height = buffer[14] | (buffer[15] << 8);
  tga->pixelDepth = buffer[16];
  const unsigned descriptor = buffer[17];

  // Types 1 and 9 are the raw and run-length colour-mapped images.
  if (tga->type == 1 || tga->type == 9) {
    tga->status = kTgaErrorIndexed;
    return tga;
  }
  const bool trueColor = tga->type == 2 || tga->type == 10;
  const bool grey = tga->type == 3 || tga->type == 11;
  const bool runLength = tga->type == 10 || tga->type == 11;
  // Grey images must be 8 bits. Any other type, 0 included, is neither trueColor nor grey and
  // fails here.
  const bool depthOk = trueColor ? (tga->pixelDepth == 16 || tga->pixelDepth == 24 || tga->pixelDepth == 32)
                                 : (grey && tga->pixelDepth == 8);
  if (!depthOk || tga->width == 0 || tga->height == 0) {
    tga->status = kTgaErrorCompressedFile;
    return tga;
  }

  // Skip the image id and any colour map a true-colour file may still carry.
  unsigned long long offset = kHeaderSize + idLength;
  // Entry sizes round up to whole bytes: 24-bit entries take 3 bytes each, 15-bit ones take 2.
  if (colorMapType == 1) offset += colorMapLength * ((colorMapEntryBits + 7ULL) / 8);
  if (offset > static_cast<unsigned long long>(size)) {
    tga->status = kTgaErrorReadingFile;
    return tga;
  }
  const unsigned long long available = size - offset;
  const int bytes = tga->pixelDepth / 8;
  const unsigned long long pixels = static_cast<unsigned long long>(tga->width) * tga->height;
  const unsigned long long total = pixels * bytes;
  // Raw data must hold every pixel. Run-length output is bounded by 128 bytes per input byte, so a
  // tiny file cannot make malloc ask for a huge block.
  if (runLength ? total > available * kMaxRunExpansion : total > available) {
    tga->status = kTgaErrorReadingFile;
    return tga;
  }
  tga->imageData = static_cast<unsigned char*>(std::malloc(total));
  if (!tga->imageData) {
    tga->status = kTgaErrorMemory;
    return tga;
  }

  const unsigned char* in = buffer + offset;
  // Any nonzero alpha count in the descriptor's low nibble keeps the 16-bit alpha bit; 32-bit
  // alpha is copied regardless.
  const bool hasAlphaBit = (descriptor & 0x0F) != 0;
  if (runLength) {
    if (!decodeRunLength(in, available, tga->imageData, pixels, bytes, hasAlphaBit)) {
      std::free(tga->imageData);
      tga->imageData = nullptr;
      tga->status = kTgaErrorReadingFile;
      return tga;
    }
  } else if (bytes == 1) {
    // Raw grey pixels need no conversion and are copied in one block.
    std::memcpy(tga->imageData, in, total);
  } else {
    for (unsigned long long i = 0; i < pixels; ++i) {
      storePixel(tga->imageData + i * bytes, in + i * bytes, bytes, hasAlphaBit);
    }
  }

  // Rows are stored bottom first unless bit 5 says top; columns right to left when bit 4 is set.
  if (!(descriptor & 0x20)) gl::flipRows(tga->imageData, static_cast<size_t>(tga->width) * bytes, tga->height);
  if (descriptor & 0x10) mirrorColumns(tga->imageData, tga->width, tga->height, bytes);
  tga->flipped = false;
  tga->status = kTgaOk;
  return tga;
}

void tgaDestroy(ImageTGA* tga) {
  // Null is accepted, so callers may destroy without checking first.
  if (!tga) return;
  std::free(tga->imageData);
  delete tga;
}

}  // namespace vane
