/*
 * Turns pixel data into GL 2D textures. Decoded images and device-drawn text are first converted
 * on the processor: each pixel is read into R, G, B, A, then written in the target layout. Every
 * path ends in initWithMipmaps, which checks sizes, creates the texture name, sets filters and
 * clamping, and uploads each level. One static table maps each uploadable pixel format to its GL
 * formats, bits per pixel and compression flag, and formats without a row are refused. The default
 * alpha pixel format and the PVR premultiplied flag are process-wide settings read by the image
 * and text paths.
 */
#include "engine/rendering/Texture2D.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/Device.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/FontDefinition.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Image.h"

namespace vane {

namespace {

using PF = Texture2D::PixelFormat;

// Stands in the format and type columns of compressed rows, which glCompressedTexImage2D does not
// take.
constexpr GLenum kNoFormat = static_cast<GLenum>(-1);

// Built once on first call as a function-local static; getPixelFormatInfoMap and pixelFormatInfo
// both hand out this same map. ETC, S3TC, ATC, AUTO and NONE have no row.
const Texture2D::PixelFormatInfoMap& formatTable() {
  static const Texture2D::PixelFormatInfoMap table = {
      {PF::BGRA8888, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true}},
      {PF::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
      {PF::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
      {PF::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
      {PF::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
      {PF::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
      {PF::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
      {PF::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
      {PF::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
      {PF::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNoFormat, kNoFormat, 2, true, false}},
      {PF::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNoFormat, kNoFormat, 2, true, true}},
      {PF::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNoFormat, kNoFormat, 4, true, false}},
      {PF::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNoFormat, kNoFormat, 4, true, true}},
  };
  return table;
}

// Built at program start so that loader-thread decodes only ever read it.
const Texture2D::PixelFormatInfoMap& kTableAtStart = formatTable();

// Read by initWithImage(Image*) and initWithString. AUTO keeps the image's own decoded format, and
// keeps RGBA8888 for text.
PF g_defaultAlphaPixelFormat = PF::AUTO;
// Consulted only for PVR files whose image does not know whether its alpha is premultiplied.
bool g_pvrPremultiplied = false;

// ---- conversions ----

unsigned grey(unsigned r, unsigned g, unsigned b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

// Keeps the top 5, 6 and 5 bits, red highest: (255, 128, 0) gives (31 << 11) | (32 << 5) | 0 =
// 0xFC00.
uint16_t rgb565(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Keeps the top four bits of each channel, red highest: (255, 128, 0, 255) gives 0xF80F.
uint16_t rgba4444(unsigned r, unsigned g, unsigned b, unsigned a) {
  return static_cast<uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
}
// Five bits per colour and only the top bit of alpha, so any alpha of 128 or more becomes opaque:
// (255, 255, 255, 127) gives 0xFFFE.
uint16_t rgb5a1(unsigned r, unsigned g, unsigned b, unsigned a) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
}

// Zero for compressed formats and AUTO or NONE. convertible admits only formats with a nonzero
// size, so convertDataToFormat never divides by zero.
int bytesPerPixel(PF format) {
  switch (format) {
    case PF::RGBA8888:
    case PF::BGRA8888:
      return 4;
    case PF::RGB888:
      return 3;
    case PF::RGB565:
    case PF::AI88:
    case PF::RGBA4444:
    case PF::RGB5A1:
      return 2;
    case PF::A8:
    case PF::I8:
      return 1;
    default:
      return 0;
  }
}

// Reads one source pixel as R, G, B, A (grey sources repeat their value).
void readPixel(PF in, const unsigned char* p, unsigned c[4]) {
  // Only called for sources convertible accepts, so the default branch sees AI88 alone.
  switch (in) {
    case PF::RGBA8888:
      c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3];
      break;
    case PF::RGB888:
      c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = 255;
      break;
    case PF::I8:
      c[0] = c[1] = c[2] = p[0], c[3] = 255;
      break;
    default:  // AI88
      c[0] = c[1] = c[2] = p[0], c[3] = p[1];
      break;
  }
}

bool isGreySource(PF in) { return in == PF::I8 || in == PF::AI88; }

// Whether the table of conversions has a row for this pair.
bool convertible(PF in, PF out) {
  // BGRA8888 and the 16-bit packed formats are never sources, and no format converts to itself. A8
  // is not a target of RGB888 or I8, which carry no alpha.
  switch (in) {
    case PF::RGBA8888:
      return out == PF::RGB888 || out == PF::RGB565 || out == PF::A8 || out == PF::I8 ||
             out == PF::AI88 || out == PF::RGBA4444 || out == PF::RGB5A1;
    case PF::RGB888:
      return out == PF::RGBA8888 || out == PF::RGB565 || out == PF::I8 || out == PF::AI88 ||
             out == PF::RGBA4444 || out == PF::RGB5A1;
    case PF::I8:
      return out == PF::RGBA8888 || out == PF::RGB888 || out == PF::RGB565 || out == PF::AI88 ||
             out == PF::RGBA4444 || out == PF::RGB5A1;
    case PF::AI88:
      return out == PF::RGBA8888 || out == PF::RGB888 || out == PF::RGB565 || out == PF::A8 ||
             out == PF::I8 || out == PF::RGBA4444 || out == PF::RGB5A1;
    default:
      return false;
  }
}

// The 8-bit layouts are written byte by byte and return early. The three 16-bit layouts are packed
// into v and leave through the memcpy, so the word lands in the host's byte order, the order GL
// unpacks packed 16-bit types in. Given what convertible admits, the default branch sees only
// RGB5A1.
void writePixel(PF in, PF out, const unsigned c[4], unsigned char* q) {
  // Grey of a grey source is its own value; of a colour source, the weighted sum.
  const unsigned i = isGreySource(in) ? c[0] : grey(c[0], c[1], c[2]);
  uint16_t v = 0;
  switch (out) {
    case PF::RGBA8888:
      q[0] = c[0], q[1] = c[1], q[2] = c[2], q[3] = c[3];
      return;
    case PF::RGB888:
      q[0] = c[0], q[1] = c[1], q[2] = c[2];
      return;
    case PF::A8:
      q[0] = c[3];
      return;
    case PF::I8:
      q[0] = i;
      return;
    case PF::AI88:
      q[0] = i, q[1] = c[3];
      return;
    case PF::RGB565:
      v = rgb565(c[0], c[1], c[2]);
      break;
    case PF::RGBA4444:
      v = rgba4444(c[0], c[1], c[2], c[3]);
      break;
    default:  // RGB5A1
      v = rgb5a1(c[0], c[1], c[2], c[3]);
      break;
  }
  std::memcpy(q, &v, 2);
}

}  // namespace

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
  setGLProgram(nullptr);
  deleteName();
}

// Retains the new program before releasing the old one. The early return keeps a same-pointer call
// from releasing it.
void Texture2D::setGLProgram(GLProgram* program) {
  if (program == _program) return;
  if (program) program->retain();
  if (_program) _program->release();
  _program = program;
}

// Zero means no texture. Resetting it keeps a later call, such as the destructor after a re-init,
// from deleting the name twice.
void Texture2D::deleteName() {
  if (_name) {
    GLStateTracker::deleteTexture(_name);
    _name = 0;
  }
}

// snprintf cuts longer text to the 160-byte buffer.
std::string Texture2D::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                _name, static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
  return text;
}

// The map built during static initialization, the same object pixelFormatInfo searches.
const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap() { return kTableAtStart; }

// Null for AUTO, NONE, ETC, S3TC and ATC formats, which initWithMipmaps then refuses.
const Texture2D::PixelFormatInfo* Texture2D::pixelFormatInfo(PixelFormat format) {
  const auto& table = formatTable();
  auto it = table.find(format);
  return it == table.end() ? nullptr : &it->second;
}

// Zero until the first successful upload, because _pixelFormat starts as AUTO, which has no row.
unsigned int Texture2D::getBitsPerPixel() const {
  const PixelFormatInfo* info = pixelFormatInfo(_pixelFormat);
  return info ? static_cast<unsigned>(info->bpp) : 0;
}

Size Texture2D::getContentSize() const {
  // The director's content scale factor stays 1 in this system.
  return _contentSize;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { g_defaultAlphaPixelFormat = format; }
Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return g_defaultAlphaPixelFormat; }
void Texture2D::setPVRPremultipliedAlpha(bool premultiplied) { g_pvrPremultiplied = premultiplied; }
bool Texture2D::getPVRPremultipliedAlpha() { return g_pvrPremultiplied; }

// Picks the largest of 8, 4, 2, 1 that divides the row length. 3 RGBA8888 pixels make 12 bytes and
// give 4; 3 RGBA4444 pixels make 6 bytes and give 2; 5 RGB888 pixels make 15 bytes and give 1.
GLint Texture2D::unpackAlignmentForRow(long long bytesPerRow) {
  if (bytesPerRow % 8 == 0) return 8;
  if (bytesPerRow % 4 == 0) return 4;
  if (bytesPerRow % 2 == 0) return 2;
  return 1;
}

// Acts on whichever texture is bound to GL_TEXTURE_2D, so callers bind first. With mipmaps, the
// minifying filter takes the nearest level.
void Texture2D::applyFilters(bool mipmapped) {
  GLint minFilter, magFilter;
  if (_antialiasEnabled) {
    minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    magFilter = GL_LINEAR;
  } else {
    minFilter = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    magFilter = GL_NEAREST;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

// Every upload path ends here. All checks run before the GL name is touched, so a refused call
// leaves the previous texture in place.
bool Texture2D::initWithMipmaps(MipmapInfo* mipmaps, int count, PixelFormat format, int pixelsWide,
                                int pixelsHigh) {
  const PixelFormatInfo* info = pixelFormatInfo(format);
  if (!mipmaps || count < 1 || !info || pixelsWide <= 0 || pixelsHigh <= 0) return false;
  // A limit of zero or less counts as no limit.
  const int largest = Configuration::getInstance()->getMaxTextureSize();
  if (largest > 0 && (pixelsWide > largest || pixelsHigh > largest)) {
    log("texture: %d x %d pixels is larger than the largest texture (%d x %d)", pixelsWide, pixelsHigh, largest,
        largest);
    return false;
  }
  // Compressed data needs some compressed-texture support; whether the driver
  // takes this very format is its own answer to the upload below.
  if (info->compressed) {
    Configuration* configuration = Configuration::getInstance();
    if (!configuration->supportsPVRTC() && !configuration->supportsETC() && !configuration->supportsS3TC() &&
        !configuration->supportsATITC()) {
      return false;
    }
  }

  // Uncompressed levels must hold their whole rectangle, or GL reads past them.
  if (!info->compressed) {
    long long w = pixelsWide, h = pixelsHigh;
    for (int i = 0; i < count; ++i) {
      // In floating point: whatever the caller's sides, the count cannot overflow.
      const double need = static_cast<double>(w) * static_cast<double>(h) * info->bpp / 8;
      // A level with a null address is not checked, and GL then reserves its storage without
      // reading. Example: RGB565 at 64 x 32 needs 64 * 32 * 16 / 8 = 4096 bytes.
      if (mipmaps[i].address && mipmaps[i].len < need) return false;
      // Each level halves both sides, never below 1, the same way the upload loop does.
      w = w / 2 > 0 ? w / 2 : 1;
      h = h / 2 > 0 ? h / 2 : 1;
    }
  }

  GLint alignment = 1;
  // Several levels have different row lengths, and compressed uploads ignore the unpack alignment,
  // so both keep 1.
  if (count == 1 && !info->compressed) {
    alignment = unpackAlignmentForRow(static_cast<long long>(info->bpp) * pixelsWide / 8);
  }
  // This remains in GL state after the call, so updateWithData later unpacks with it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

  // A re-init drops the old texture before generating a new name.
  deleteName();
  glGenTextures(1, &_name);
  GLStateTracker::bindTexture2D(_name);
  applyFilters(count > 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  while (glGetError() != GL_NO_ERROR) {
  }  // an earlier caller's error is not ours
  // Example: 10 x 3 with three levels uploads 10 x 3, then 5 x 1, then 2 x 1.
  int width = pixelsWide, height = pixelsHigh;
  for (int i = 0; i < count; ++i) {
    if (info->compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, i, info->internalFormat, width, height, 0, mipmaps[i].len,
                             mipmaps[i].address);
    } else {
      glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info->internalFormat), width, height, 0,
                   info->format, info->type, mipmaps[i].address);
    }
    // The first level the driver refuses, such as a compressed format it lacks, makes the whole
    // call fail.
    if (glGetError() != GL_NO_ERROR) return false;
    width = width / 2 > 0 ? width / 2 : 1;
    height = height / 2 > 0 ? height / 2 : 1;
  }

  _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
  _pixelsWide = pixelsWide;
  _pixelsHigh = pixelsHigh;
  _pixelFormat = format;
  // The texture is not padded, so coordinates span all of it.
  _maxS = _maxT = 1.0f;
  // Reset on every upload; initWithImage and initWithString set it afterwards from their source.
  _hasPremultipliedAlpha = false;
  _hasMipmaps = count > 1;
  setGLProgram(GLProgramCache::getInstance()->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
  return true;
}

// The content size argument is unused; initWithMipmaps sets the content size to the pixel size.
bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide,
                             int pixelsHigh, const Size& /*contentSize*/) {
  MipmapInfo level;
  level.address = static_cast<unsigned char*>(const_cast<void*>(data));
  // MipmapInfo holds an int length, so larger buffers are clamped, and the size check then
  // compares against the clamped value.
  level.len = dataLen > INT32_MAX ? INT32_MAX : static_cast<int>(dataLen);
  return initWithMipmaps(&level, 1, format, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image) { return initWithImage(image, g_defaultAlphaPixelFormat); }

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
  if (!image || !image->getData()) return false;
  const int maxSize = Configuration::getInstance()->getMaxTextureSize();
  if (maxSize > 0 && (image->getWidth() > maxSize || image->getHeight() > maxSize)) return false;

  // AUTO or NONE takes the decoded format, which makes convertDataToFormat hand back the image's
  // own bytes.
  const PixelFormat renderFormat = image->getRenderFormat();
  if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = renderFormat;
  const int width = image->getWidth(), height = image->getHeight();

  // Mipmapped and compressed images go up in their own format; the requested format applies only
  // to the single-level conversion path.
  if (image->getNumberOfMipmaps() > 1) {
    return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, width, height);
  }
  if (image->isCompressed()) {
    return initWithData(image->getData(), image->getDataLen(), renderFormat, width, height,
                        Size(static_cast<float>(width), static_cast<float>(height)));
  }

  unsigned char* converted = nullptr;
  ssize_t convertedLen = 0;
  const PixelFormat result = convertDataToFormat(image->getData(), image->getDataLen(), renderFormat,
                                                 format, &converted, &convertedLen);
  // Null only when the conversion buffer could not be allocated, since the image data was checked
  // above.
  if (!converted) return false;
  const bool ok = initWithData(converted, convertedLen, result, width, height,
                               Size(static_cast<float>(width), static_cast<float>(height)));
  // Frees only a buffer convertDataToFormat allocated, never the image's own data.
  if (converted != image->getData()) std::free(converted);

  // Set after the upload, which resets it. Unknown premultiplication counts as premultiplied only
  // for PVR files with the global flag on.
  if (image->isPremultipliedAlphaKnown()) {
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
  } else {
    _hasPremultipliedAlpha = image->getFileType() == Image::Format::PVR && g_pvrPremultiplied;
  }
  return ok;
}

bool Texture2D::initWithString(const char* text, const FontDefinition& definition) {
  if (!text || !*text) return false;
  // The device takes the alignment as one code, with vertical in the high four bits. Centred
  // vertically and right-aligned gives (3 << 4) | 2 = 50. Left, and any other horizontal value,
  // maps to 1.
  int vertical = 0;
  switch (definition.vertAlignment) {
    case TextVAlignment::TOP: vertical = 1; break;
    case TextVAlignment::CENTER: vertical = 3; break;
    case TextVAlignment::BOTTOM: vertical = 2; break;
    default: return false;
  }
  const int horizontal = definition.alignment == TextHAlignment::RIGHT    ? 2
                         : definition.alignment == TextHAlignment::CENTER ? 3
                                                                          : 1;
  // Font size, box and stroke are scaled to pixels; at factor 2, size 24 becomes 48. A product
  // outside int range is refused rather than cast.
  const float scale = DirectorLink::get().getContentScaleFactor();
  FontDefinition scaled = definition;
  const double fontSize = static_cast<double>(definition.fontSize) * scale;
  if (!fitsInt(fontSize)) {
    log("text: a font size of %d cannot be drawn", definition.fontSize);
    return false;
  }
  scaled.fontSize = static_cast<int>(fontSize);
  scaled.dimensions = Size(definition.dimensions.width * scale, definition.dimensions.height * scale);
  scaled.stroke.strokeSize = definition.stroke.strokeSize * scale;
  // Shadows are switched off for the device drawing.
  scaled.shadow.shadowEnabled = false;

  int width = 0;
  int height = 0;
  bool premultiplied = false;
  Data pixels = Device::getTextureDataForText(text, scaled, (vertical << 4) | horizontal, width, height,
                                              premultiplied);
  if (pixels.isNull()) return false;

  const PixelFormat wanted = g_defaultAlphaPixelFormat;
  unsigned char* data = pixels.getBytes();
  // The device returns RGBA8888, four bytes per pixel.
  ssize_t length = static_cast<ssize_t>(width) * height * 4;
  PixelFormat format = PixelFormat::RGBA8888;
  // Converted only when a default alpha format other than RGBA8888 is set. An unconvertible target
  // leaves data as the device bytes, still in RGBA8888.
  if (wanted != PixelFormat::AUTO && wanted != PixelFormat::RGBA8888) {
    format = convertDataToFormat(pixels.getBytes(), length, PixelFormat::RGBA8888, wanted, &data, &length);
    if (!data) return false;
  }
  const bool ok = initWithData(data, length, format, width, height,
                               Size(static_cast<float>(width), static_cast<float>(height)));
  // Frees only a converted copy; the device's buffer stays owned by pixels.
  if (data != pixels.getBytes()) std::free(data);
  _hasPremultipliedAlpha = premultiplied;
  return ok;
}

// The outputs start as the input itself, so every early return leaves the caller with its own
// bytes and the input format.
Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                                      PixelFormat inFormat, PixelFormat outFormat,
                                                      unsigned char** outData, ssize_t* outDataLen) {
  *outData = const_cast<unsigned char*>(data);
  *outDataLen = dataLen;
  if (outFormat == inFormat || outFormat == PixelFormat::AUTO || !convertible(inFormat, outFormat)) {
    return inFormat;
  }
  // Example: 10 bytes of RGB888 converted to RGB565 give 3 pixels and 6 output bytes.
  const int inBytes = bytesPerPixel(inFormat), outBytes = bytesPerPixel(outFormat);
  const ssize_t pixels = dataLen / inBytes;  // a trailing partial pixel is ignored
  // The extra byte keeps the allocation non-empty. Zero pixels still yield a non-null buffer, so
  // null means only allocation failure.
  auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pixels * outBytes) + 1));
  *outData = out;
  if (!out) {
    *outDataLen = 0;
    return outFormat;
  }
  *outDataLen = pixels * outBytes;
  unsigned c[4];
  for (ssize_t i = 0; i < pixels; ++i) {
    readPixel(inFormat, data + i * inBytes, c);
    writePixel(inFormat, outFormat, c, out + i * outBytes);
  }
  return outFormat;
}

// Writes into level 0 at the offset, using the GL format and type of the current pixel format; GL
// checks the rectangle's bounds.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
  const PixelFormatInfo* info = pixelFormatInfo(_pixelFormat);
  if (!_name || !info) return false;
  GLStateTracker::bindTexture2D(_name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
  return true;
}

// Only a change of setting touches GL. Without a texture yet, only the flag changes, and the next
// upload's applyFilters uses it.
void Texture2D::setAliasTexParameters() {
  if (!_antialiasEnabled) return;
  _antialiasEnabled = false;
  if (!_name) return;
  GLStateTracker::bindTexture2D(_name);
  applyFilters(_hasMipmaps);
}

// Binding is needed here because applyFilters sets the parameters of the bound texture.
void Texture2D::setAntiAliasTexParameters() {
  if (_antialiasEnabled) return;
  _antialiasEnabled = true;
  if (!_name) return;
  GLStateTracker::bindTexture2D(_name);
  applyFilters(_hasMipmaps);
}

}  // namespace vane
