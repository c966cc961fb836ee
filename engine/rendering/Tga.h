#pragma once
// Truevision TGA files: true-colour (16, 24, 32 bits) and grey (8 bits), raw
// or run-length encoded. Pixels come out top row first, left to right, with
// red first (24 and 32 bits) or as native RGB5A1 shorts (16 bits).

namespace vane {

enum TgaStatus {
  kTgaOk = 0,
  kTgaErrorFileOpen = 1,
  kTgaErrorReadingFile = 2,  // the pixel data is shorter than the header says
  kTgaErrorIndexed = 3,      // colour-mapped images are not supported
  kTgaErrorMemory = 4,       // header shorter than 18 bytes, or no memory
  kTgaErrorCompressedFile = 5,  // any other unsupported type, depth or size
};

struct ImageTGA {
  int status = kTgaOk;
  unsigned char type = 0;
  unsigned char pixelDepth = 0;
  int width = 0;
  int height = 0;
  unsigned char* imageData = nullptr;  // malloc'd
  // Always false once loaded: rows are turned to top-first whatever the origin.
  bool flipped = false;
};

// Never null; check `status`. Free with tgaDestroy.
ImageTGA* tgaLoadBuffer(const unsigned char* buffer, long size);
void tgaDestroy(ImageTGA* tga);

}  // namespace vane
