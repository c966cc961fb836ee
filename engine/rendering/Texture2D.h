#pragma once
// One GL 2D texture: uploads pixels in one of the engine's pixel formats (with
// all mipmap levels when given), converts decoded images to the requested
// format on the processor first, and sets the filtering parameters.
#include <sys/types.h>

#include <map>
#include <string>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Size.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

class GLProgram;
class Image;
struct FontDefinition;

struct MipmapInfo {
  unsigned char* address = nullptr;
  int len = 0;
};

class Texture2D : public Ref {
 public:
  enum class PixelFormat : int {
    NONE = -1,
    AUTO = 0,
    BGRA8888,
    RGBA8888,
    RGB888,
    RGB565,
    A8,
    I8,
    AI88,
    RGBA4444,
    RGB5A1,
    PVRTC4,
    PVRTC4A,
    PVRTC2,
    PVRTC2A,
    ETC,
    S3TC_DXT1,
    S3TC_DXT3,
    S3TC_DXT5,
    ATC_RGB,
    ATC_EXPLICIT_ALPHA,
    ATC_INTERPOLATED_ALPHA,
    DEFAULT = AUTO,
  };

  struct PixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    int bpp;
    bool compressed;
    bool alpha;
  };
  using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

  Texture2D();
  ~Texture2D() override;

  virtual std::string description() const;

  // Uploads `count` levels starting at pixelsWide x pixelsHigh, halving down.
  bool initWithMipmaps(MipmapInfo* mipmaps, int count, PixelFormat format, int pixelsWide,
                       int pixelsHigh);
  // One level. The content size always becomes the pixel size.
  bool initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide,
                    int pixelsHigh, const Size& contentSize);
  // With the default alpha pixel format; answers whether the upload succeeded.
  bool initWithImage(Image* image);
  bool initWithImage(Image* image, PixelFormat format);

  // The text drawn by the device in the definition's font, scaled by the
  // director's content scale factor. False for no text or an unknown
  // vertical alignment, and when the device cannot draw it.
  bool initWithString(const char* text, const FontDefinition& definition);

  bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

  void setAliasTexParameters();
  void setAntiAliasTexParameters();

  GLuint getName() const { return _name; }
  int getPixelsWide() const { return _pixelsWide; }
  int getPixelsHigh() const { return _pixelsHigh; }
  PixelFormat getPixelFormat() const { return _pixelFormat; }
  float getMaxS() const { return _maxS; }
  float getMaxT() const { return _maxT; }
  const Size& getContentSizeInPixels() const { return _contentSize; }
  Size getContentSize() const;
  bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
  bool hasMipmaps() const { return _hasMipmaps; }
  bool isAntialiased() const { return _antialiasEnabled; }
  unsigned int getBitsPerPixel() const;

  // The program the texture is drawn with: the plain textured program after
  // every upload. Retained; the setter releases the one it replaces.
  GLProgram* getGLProgram() const { return _program; }
  void setGLProgram(GLProgram* program);

  static const PixelFormatInfoMap& getPixelFormatInfoMap();
  // The row of `format`, or null when the format cannot be uploaded.
  static const PixelFormatInfo* pixelFormatInfo(PixelFormat format);

  static void setDefaultAlphaPixelFormat(PixelFormat format);
  static PixelFormat getDefaultAlphaPixelFormat();
  static void setPVRPremultipliedAlpha(bool premultiplied);
  static bool getPVRPremultipliedAlpha();

  // Converts `dataLen` bytes of `inFormat` pixels to `outFormat`. *outData is
  // `data` itself when nothing was converted, else a malloc'd buffer (null on
  // allocation failure). Answers the format the result is in.
  static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                         PixelFormat inFormat, PixelFormat outFormat,
                                         unsigned char** outData, ssize_t* outDataLen);

  // The unpack alignment for a single uncompressed level of this row length.
  static GLint unpackAlignmentForRow(long long bytesPerRow);

 private:
  void deleteName();
  void applyFilters(bool mipmapped);

  PixelFormat _pixelFormat = PixelFormat::AUTO;
  int _pixelsWide = 0;
  int _pixelsHigh = 0;
  GLuint _name = 0;
  float _maxS = 0.f;
  float _maxT = 0.f;
  Size _contentSize;
  bool _hasPremultipliedAlpha = false;
  bool _hasMipmaps = false;
  GLProgram* _program = nullptr;
  bool _antialiasEnabled = true;
};

}  // namespace vane
