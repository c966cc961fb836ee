#pragma once
// The bytes of an image file turned into pixels (or into compressed blocks the
// GPU takes directly) plus what a texture needs: size, pixel format, mipmap
// levels and whether colours are premultiplied. Every field of a file header
// is checked against the bytes present before it is used.
#include <sys/types.h>

#include <string>

#include "engine/foundation/Ref.h"
#include "engine/rendering/Texture2D.h"

namespace vane {

struct ImageTGA;

class Image : public Ref {
 public:
  enum class Format { JPG, PNG, TIFF, WEBP, PVR, ETC, S3TC, ATITC, TGA, RAW_DATA, UNKNOWN };

  static constexpr int kMaxMipmaps = 16;
  // Larger sides are refused before anything is allocated for them.
  static constexpr int kMaxDimension = 16384;

  Image();
  ~Image() override;

  // Resolves the path through the file utilities and reads the file.
  bool initWithImageFile(const std::string& path);
  // The same for a path that is already full; safe on the loader thread.
  bool initWithImageFileThreadSafe(const std::string& fullPath);
  // Unwraps CCZ and gzip containers, detects the format and decodes it.
  bool initWithImageData(const unsigned char* data, ssize_t len);
  // RGBA8888 pixels, width x height x 4 bytes of `data` (at least that many).
  bool initWithRawData(const unsigned char* data, ssize_t len, int width, int height,
                       int bitsPerComponent, bool premultiplied = false);

  static Format detectFormat(const unsigned char* data, ssize_t len);

  // Writes the pixels to `path` as PNG when the lower-cased path holds
  // ".png" anywhere, else as JPEG (any other extension, or none). PNG
  // keeps the alpha channel unless `toRGB`, with premultiplied colours
  // turned back into straight ones; JPEG never has alpha. Only uncompressed
  // 8-bit formats (RGBA8888, RGB888, I8, AI88) can be saved. The write is
  // atomic; false (logged) when nothing was written. Implemented by the
  // platform layer.
  bool saveToFile(const std::string& path, bool toRGB = true);

  unsigned char* getData() const { return _data; }
  ssize_t getDataLen() const { return _dataLen; }
  int getWidth() const { return _width; }
  int getHeight() const { return _height; }
  Format getFileType() const { return _fileType; }
  Texture2D::PixelFormat getRenderFormat() const { return _renderFormat; }
  MipmapInfo* getMipmaps() { return _mipmaps; }
  int getNumberOfMipmaps() const { return _numberOfMipmaps; }
  bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
  bool isPremultipliedAlphaKnown() const { return _premultipliedAlphaKnown; }
  const std::string& getFilePath() const { return _filePath; }
  bool hasAlpha() const;
  bool isCompressed() const;

 private:
  void reset();
  bool decode(const unsigned char* data, ssize_t len);
  bool initWithPngData(const unsigned char* data, ssize_t len);
  bool initWithJpgData(const unsigned char* data, ssize_t len);
  bool initWithTiffData(const unsigned char* data, ssize_t len);
  bool initWithWebpData(const unsigned char* data, ssize_t len);
  bool initWithPVRData(const unsigned char* data, ssize_t len);
  bool initWithPVRv2Data(const unsigned char* data, ssize_t len);
  bool initWithPVRv3Data(const unsigned char* data, ssize_t len);
  bool initWithETCData(const unsigned char* data, ssize_t len);
  bool initWithS3TCData(const unsigned char* data, ssize_t len);
  bool initWithATITCData(const unsigned char* data, ssize_t len);
  bool initWithTGAData(ImageTGA* tga);
  // Records the PVR levels of `levelCount` (0: walk until the data ends).
  bool recordPVRLevels(bool pvrtc4, bool pvrtc2, int levelCount, unsigned long long dataLength);
  // Decodes block-compressed levels to RGBA8888 with `decoder`.
  bool decodeBlockLevels(const unsigned char* blocks, unsigned long long available, int levels,
                         int blockSize, int sizeFieldBytes,
                         void (*decoder)(const unsigned char*, unsigned int*, int, int, int),
                         int variant);
  void premultiplyAlpha();

  unsigned char* _data = nullptr;
  ssize_t _dataLen = 0;
  int _width = 0;
  int _height = 0;
  Format _fileType = Format::UNKNOWN;
  Texture2D::PixelFormat _renderFormat = Texture2D::PixelFormat::NONE;
  bool _hasPremultipliedAlpha = false;
  MipmapInfo _mipmaps[kMaxMipmaps];
  int _numberOfMipmaps = 0;
  bool _premultipliedAlphaKnown = true;
  std::string _filePath;
};

}  // namespace vane
