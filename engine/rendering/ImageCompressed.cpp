// The image formats the engine parses itself: PVR (versions 2 and 3), ETC1 in
// PKM files, S3TC in DDS files, ATITC in KTX files, and TGA. Every header
// field is checked against the bytes present before it is used.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/rendering/Atitc.h"
#include "engine/rendering/Etc1.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/S3tc.h"
#include "engine/rendering/Tga.h"

namespace vane {

namespace {

using PF = Texture2D::PixelFormat;

// Both PVR versions share this fixed header size. Version 2 pixels follow the header directly;
// version 3 pixels follow the metadata block.
constexpr ssize_t kPVRHeaderSize = 52;
// The DDS tag plus the fixed header; the pixel blocks come after it.
constexpr ssize_t kDDSHeaderSize = 128;
// Fixed KTX header; key/value data of the length stored at offset 60 comes next.
constexpr ssize_t kKTXHeaderSize = 64;

// Builds the value byte by byte, so little-endian fields read correctly on any host and at any
// alignment. Example: bytes 01 02 03 04 give 0x04030201.
uint32_t readLE32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Both sides must be between 1 and kMaxDimension. The 64-bit parameters also take the int sides
// read from PKM, and a negative side turns huge and fails.
bool sizeOk(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= static_cast<unsigned>(Image::kMaxDimension) &&
         height <= static_cast<unsigned>(Image::kMaxDimension);
}

// PVR version 2 pixel types (low byte of the flags word).
enum PVR2Type : int {
  kPVR2RGBA4444 = 0x10,
  kPVR2RGB5A1 = 0x11,
  kPVR2RGBA8888 = 0x12,
  kPVR2RGB565 = 0x13,
  kPVR2RGB888 = 0x15,
  kPVR2I8 = 0x16,
  kPVR2AI88 = 0x17,
  kPVR2PVRTC2A = 0x18,
  kPVR2PVRTC4A = 0x19,
  kPVR2BGRA8888 = 0x1A,
  kPVR2A8 = 0x1B,
};

// Maps the version 2 type byte to a texture format. A type not listed gives NONE, which
// initWithPVRv2Data then checks against the format table.
PF pvr2Format(int type) {
  switch (type) {
    case kPVR2RGBA4444: return PF::RGBA4444;
    case kPVR2RGB5A1: return PF::RGB5A1;
    case kPVR2RGBA8888: return PF::RGBA8888;
    case kPVR2RGB565: return PF::RGB565;
    case kPVR2RGB888: return PF::RGB888;
    case kPVR2I8: return PF::I8;
    case kPVR2AI88: return PF::AI88;
    case kPVR2PVRTC2A: return PF::PVRTC2A;
    case kPVR2PVRTC4A: return PF::PVRTC4A;
    case kPVR2BGRA8888: return PF::BGRA8888;
    case kPVR2A8: return PF::A8;
    default: return PF::NONE;
  }
}

// PVR version 3: compressed formats are small numbers; plain formats are four
// channel letters and four channel widths.
struct PVR3Plain {
  // Channel letters in order, with 0 for an unused slot.
  char letters[4];
  // Bits for each letter, with 0 for an unused slot.
  unsigned char bits[4];
  PF format;
};
const PVR3Plain kPVR3Plain[] = {
    {{'b', 'g', 'r', 'a'}, {8, 8, 8, 8}, PF::BGRA8888}, {{'r', 'g', 'b', 'a'}, {8, 8, 8, 8}, PF::RGBA8888},
    {{'r', 'g', 'b', 'a'}, {4, 4, 4, 4}, PF::RGBA4444}, {{'r', 'g', 'b', 'a'}, {5, 5, 5, 1}, PF::RGB5A1},
    {{'r', 'g', 'b', 0}, {5, 6, 5, 0}, PF::RGB565},     {{'r', 'g', 'b', 0}, {8, 8, 8, 0}, PF::RGB888},
    {{'a', 0, 0, 0}, {8, 0, 0, 0}, PF::A8},             {{'l', 0, 0, 0}, {8, 0, 0, 0}, PF::I8},
    {{'l', 'a', 0, 0}, {8, 8, 0, 0}, PF::AI88},
};

// Reads the 8-byte format field. A high word of 0 with a low word from 0 to 3 indexes the
// compressed formats; anything else must match a table row byte for byte. Example: 'r','g','b','a'
// followed by 8,8,8,8 gives RGBA8888, and 'r','g','b' with 5,6,5 gives RGB565 only if both fourth
// bytes are 0.
PF pvr3Format(const unsigned char* field) {
  const uint32_t high = readLE32(field + 4);
  const uint32_t low = readLE32(field);
  if (high == 0 && low <= 3) {
    static const PF kCompressed[4] = {PF::PVRTC2, PF::PVRTC2A, PF::PVRTC4, PF::PVRTC4A};
    return kCompressed[low];
  }
  for (const PVR3Plain& entry : kPVR3Plain) {
    if (std::memcmp(field, entry.letters, 4) == 0 && std::memcmp(field + 4, entry.bits, 4) == 0) {
      return entry.format;
    }
  }
  return PF::NONE;
}

}  // namespace

bool Image::initWithPVRData(const unsigned char* data, ssize_t len) {
  // The version 2 tag at offset 44 decides. Everything else is tried as version 3, which checks
  // its own tag.
  if (len >= kPVRHeaderSize && std::memcmp(data + 44, "PVR!", 4) == 0) return initWithPVRv2Data(data, len);
  return initWithPVRv3Data(data, len);
}

// Points each mipmap entry into _data, which the caller has already filled, without copying. With
// levelCount 0 it walks until dataLength is used up; otherwise it takes exactly levelCount levels.
// Each level halves the sides, never below 1. It fails on more than kMaxMipmaps levels, or on a
// level that needs zero bytes or more than remain.
bool Image::recordPVRLevels(bool pvrtc4, bool pvrtc2, int levelCount,
                            unsigned long long dataLength) {
  const Texture2D::PixelFormatInfo* info = Texture2D::pixelFormatInfo(_renderFormat);
  if (!info) return false;
  // BGRA8888 is kept only where the configuration reports support for it.
  if (_renderFormat == PF::BGRA8888 && !Configuration::getInstance()->supportsBGRA8888()) return false;
  unsigned long long width = _width, height = _height, offset = 0;
  int levels = 0;
  while (levelCount > 0 ? levels < levelCount : offset < dataLength) {
    if (levels >= kMaxMipmaps) return false;
    unsigned long long blockSize, across, down;
    // PVRTC4 blocks cover 4 x 4 pixels and PVRTC2 blocks 8 x 4, so blockSize counts pixels per
    // block and blockSize x bpp / 8 gives the bytes per block.
    if (pvrtc4) {
      blockSize = 16;
      across = width / 4;
      down = height / 4;
    } else if (pvrtc2) {
      blockSize = 32;
      across = width / 8;
      down = height / 4;
    } else {
      blockSize = 1;
      across = width;
      down = height;
    }
    // PVRTC levels take at least 2 x 2 blocks; plain levels are exactly their pixels.
    if (pvrtc4 || pvrtc2) {
      if (across < 2) across = 2;
      if (down < 2) down = 2;
    }
    // Example: PVRTC4 at 4 bits a pixel, 8 x 8, gives 2 x 2 blocks of 16 x 4 / 8 = 8 bytes, so 32
    // bytes. The 4 x 4, 2 x 2 and 1 x 1 levels round up to 2 x 2 blocks and take 32 bytes each.
    // RGBA8888 at 4 x 4 takes 16 x 4 = 64 bytes.
    const unsigned long long size = across * down * (blockSize * info->bpp / 8);
    // offset never passes dataLength, so dataLength - offset cannot wrap.
    if (size == 0 || size > dataLength - offset) return false;
    _mipmaps[levels].address = _data + offset;
    _mipmaps[levels].len = static_cast<int>(size);
    ++levels;
    offset += size;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  _numberOfMipmaps = levels;
  return levels > 0;
}

// The header holds height at offset 4, width at 8, the type in the low byte of the flags at 16,
// and the level data length at 20. Premultiplication is marked unknown for this version. All bytes
// after the header are copied, and the levels are walked over the first dataLength of them.
bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t len) {
  if (len < kPVRHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) return false;
  _premultipliedAlphaKnown = false;
  const uint32_t height = readLE32(data + 4);
  const uint32_t width = readLE32(data + 8);
  const int pixelType = static_cast<int>(readLE32(data + 16) & 0xFF);
  const uint64_t dataLength = readLE32(data + 20);
  if (!sizeOk(width, height)) return false;
  // Without NPOT support both sides must be powers of two, and x & (x - 1) is 0 only for those.
  // Example: 12 & 11 = 8 refuses 12, while 16 & 15 = 0 passes.
  if (!Configuration::getInstance()->supportsNPOT() && ((width & (width - 1)) || (height & (height - 1)))) return false;
  if ((pixelType == kPVR2PVRTC2A || pixelType == kPVR2PVRTC4A) && !Configuration::getInstance()->supportsPVRTC()) return false;
  _renderFormat = pvr2Format(pixelType);
  if (!Texture2D::pixelFormatInfo(_renderFormat)) return false;
  const uint64_t present = static_cast<uint64_t>(len - kPVRHeaderSize);
  // A zero length, or one longer than the bytes present, fails.
  if (dataLength == 0 || dataLength > present) return false;

  _width = static_cast<int>(width);
  _height = static_cast<int>(height);
  _dataLen = static_cast<ssize_t>(present);
  _data = static_cast<unsigned char*>(std::malloc(present));
  if (!_data) return false;
  std::memcpy(_data, data + kPVRHeaderSize, present);
  return recordPVRLevels(pixelType == kPVR2PVRTC4A, pixelType == kPVR2PVRTC2A, 0, dataLength);
}

// The header holds flags at 4, the 8-byte format at 8, height at 24, width at 28, the level count
// at 44 and the metadata length at 48; the pixels follow the metadata. Flag value 2 marks
// premultiplied colours.
bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t len) {
  if (len < kPVRHeaderSize || !(data[0] == 'P' && data[1] == 'V' && data[2] == 'R' && data[3] == 3)) {
    return false;
  }
  _premultipliedAlphaKnown = true;
  const uint32_t flags = readLE32(data + 4);
  const unsigned char* formatField = data + 8;
  const uint32_t height = readLE32(data + 24);
  const uint32_t width = readLE32(data + 28);
  const uint32_t mipmapCount = readLE32(data + 44);
  const uint64_t metadataLength = readLE32(data + 48);
  if (!sizeOk(width, height)) return false;
  // This is the same test pvr3Format uses to pick a compressed format. It runs first so PVRTC
  // files fail early where PVRTC is not supported.
  const bool compressedField = readLE32(formatField + 4) == 0 && readLE32(formatField) <= 3;
  if (compressedField && !Configuration::getInstance()->supportsPVRTC()) return false;
  _renderFormat = pvr3Format(formatField);
  if (!Texture2D::pixelFormatInfo(_renderFormat)) return false;
  if (mipmapCount > static_cast<unsigned>(kMaxMipmaps)) return false;
  // Checked before subtracting, so present cannot wrap.
  if (metadataLength > static_cast<uint64_t>(len - kPVRHeaderSize)) return false;
  const uint64_t present = static_cast<uint64_t>(len - kPVRHeaderSize) - metadataLength;
  if (present == 0) return false;

  _hasPremultipliedAlpha = (flags & 2) != 0;
  _width = static_cast<int>(width);
  _height = static_cast<int>(height);
  _dataLen = static_cast<ssize_t>(present);
  _data = static_cast<unsigned char*>(std::malloc(present));
  if (!_data) return false;
  std::memcpy(_data, data + kPVRHeaderSize + metadataLength, present);
  const bool pvrtc4 = _renderFormat == PF::PVRTC4 || _renderFormat == PF::PVRTC4A;
  const bool pvrtc2 = _renderFormat == PF::PVRTC2 || _renderFormat == PF::PVRTC2A;
  // A count of 0 still means the one base level.
  return recordPVRLevels(pvrtc4, pvrtc2, mipmapCount ? static_cast<int>(mipmapCount) : 1, present);
}

// Decodes the ETC1 blocks after the PKM header into packed RGB888, at 3 bytes a pixel with rows
// width x 3 apart. The encoded size for the sides must fit in the bytes after the header.
bool Image::initWithETCData(const unsigned char* data, ssize_t len) {
  if (len < static_cast<ssize_t>(kPkmHeaderSize) || !isPkmHeaderValid(data)) return false;
  const int width = readPkmWidth(data);
  const int height = readPkmHeight(data);
  if (!sizeOk(width, height)) return false;
  // The texture table has no ETC row, so the blocks are always decoded here.
  if (etc1EncodedSize(width, height) > static_cast<unsigned long long>(len) - kPkmHeaderSize) return false;
  const unsigned long long total = 3ULL * width * height;
  _data = static_cast<unsigned char*>(std::malloc(total));
  if (!_data) return false;
  _dataLen = static_cast<ssize_t>(total);
  _width = width;
  _height = height;
  _renderFormat = PF::RGB888;
  if (etc1Decode(data + kPkmHeaderSize, _data, width, height, 3, width * 3) != 0) {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
    return false;
  }
  return true;
}

// Works in two passes. The first checks each level against available and sums the decoded size;
// the second decodes into one RGBA8888 buffer and records each level. The sizeFieldBytes in front
// of each level are skipped, not read. Levels stop early once both sides reach 0, and each side is
// kept at least 1.
bool Image::decodeBlockLevels(const unsigned char* blocks, unsigned long long available, int levels,
                              int blockSize, int sizeFieldBytes,
                              void (*decoder)(const unsigned char*, unsigned int*, int, int, int),
                              int variant) {
  if (levels < 1 || levels > kMaxMipmaps) return false;
  // First walk: check every level against the bytes present and size the output.
  unsigned long long encodedOffset = 0, decodedTotal = 0;
  int walked = 0;
  // Example: 8 x 2 gives levels of 8 x 2, 4 x 1, 2 x 1 and 1 x 1, after which both sides hit 0.
  // walked is 4 even if the header asked for more, and the output is 4 x (16 + 4 + 2 + 1) = 92
  // bytes.
  for (int w = _width, h = _height; walked < levels && (w || h); ++walked, w >>= 1, h >>= 1) {
    const int lw = w ? w : 1, lh = h ? h : 1;
    const unsigned long long size = s3tcEncodedSize(lw, lh, blockSize);
    if (encodedOffset + sizeFieldBytes + size > available) return false;
    encodedOffset += sizeFieldBytes + size;
    decodedTotal += 4ULL * lw * lh;
  }
  // Allocated only after every level has been checked.
  _data = static_cast<unsigned char*>(std::malloc(decodedTotal));
  if (!_data) return false;
  _dataLen = static_cast<ssize_t>(decodedTotal);
  encodedOffset = 0;
  unsigned long long decodedOffset = 0;
  int i = 0;
  for (int w = _width, h = _height; i < walked; ++i, w >>= 1, h >>= 1) {
    const int lw = w ? w : 1, lh = h ? h : 1;
    encodedOffset += sizeFieldBytes;
    // Writes lw x lh RGBA words at decodedOffset, which the first pass sized for.
    decoder(blocks + encodedOffset, reinterpret_cast<unsigned int*>(_data + decodedOffset), lw, lh, variant);
    _mipmaps[i].address = _data + decodedOffset;
    _mipmaps[i].len = lw * lh * 4;
    encodedOffset += s3tcEncodedSize(lw, lh, blockSize);
    decodedOffset += 4ULL * lw * lh;
  }
  _numberOfMipmaps = walked;
  _renderFormat = PF::RGBA8888;
  return true;
}

// The DDS header holds height at 12, width at 16, the level count at 28 (0 is read as 1) and the
// four-letter code at 84. DXT1 uses 8-byte blocks, DXT3 and DXT5 16-byte blocks, and the digit is
// passed to s3tcDecode as its variant. Levels carry no size fields.
bool Image::initWithS3TCData(const unsigned char* data, ssize_t len) {
  if (len < kDDSHeaderSize || std::memcmp(data, "DDS ", 4) != 0) return false;
  const uint32_t height = readLE32(data + 12);
  const uint32_t width = readLE32(data + 16);
  uint32_t mipmaps = readLE32(data + 28);
  if (!sizeOk(width, height)) return false;
  if (mipmaps == 0) mipmaps = 1;
  if (mipmaps > static_cast<unsigned>(kMaxMipmaps)) return false;
  int variant;
  if (std::memcmp(data + 84, "DXT1", 4) == 0) {
    variant = 1;
  } else if (std::memcmp(data + 84, "DXT3", 4) == 0) {
    variant = 3;
  } else if (std::memcmp(data + 84, "DXT5", 4) == 0) {
    variant = 5;
  } else {
    return false;
  }
  _width = static_cast<int>(width);
  _height = static_cast<int>(height);
  // The texture table has no S3TC row: decode to RGBA8888 so the file draws.
  return decodeBlockLevels(data + kDDSHeaderSize, static_cast<unsigned long long>(len - kDDSHeaderSize),
                           static_cast<int>(mipmaps), variant == 1 ? 8 : 16, 0, s3tcDecode, variant);
}

bool Image::initWithATITCData(const unsigned char* data, ssize_t len) {
  // The endianness word must read back as 0x04030201, which means the fields are little-endian as
  // readLE32 expects; other files are refused.
  if (len < kKTXHeaderSize || readLE32(data + 12) != 0x04030201) return false;
  // The header holds the internal format at 28, width at 36, height at 40, the level count at 56
  // and the key/value length at 60.
  const uint32_t internalFormat = readLE32(data + 28);
  const uint32_t width = readLE32(data + 36);
  const uint32_t height = readLE32(data + 40);
  uint32_t mipmaps = readLE32(data + 56);
  const uint64_t keyValueLength = readLE32(data + 60);
  if (!sizeOk(width, height)) return false;
  int blockSize, variant;
  // Each accepted internal format maps to a block size and an atitcDecode variant; any other
  // format is refused.
  switch (internalFormat) {
    case 0x87EE:  // interpolated alpha
      blockSize = 16;
      variant = 5;
      break;
    case 0x8C93:  // explicit alpha
      blockSize = 16;
      variant = 3;
      break;
    case 0x8C92:  // RGB
      blockSize = 8;
      variant = 1;
      break;
    default:
      return false;
  }
  if (mipmaps == 0) mipmaps = 1;  // a count of 0 still stores the base level
  if (mipmaps > static_cast<unsigned>(kMaxMipmaps)) return false;
  // Checked so that start stays within len and len - start cannot wrap.
  if (keyValueLength > static_cast<uint64_t>(len - kKTXHeaderSize)) return false;
  _width = static_cast<int>(width);
  _height = static_cast<int>(height);
  // Each level is preceded by its 4-byte size.
  const uint64_t start = kKTXHeaderSize + keyValueLength;
  return decodeBlockLevels(data + start, static_cast<unsigned long long>(len) - start,
                           static_cast<int>(mipmaps), blockSize, 4, atitcDecode, variant);
}

// Accepts types 2 and 10 at 32, 24 or 16 bits a pixel, and types 3 and 11 at 8; any other pairing
// fails. The record's pixel buffer is taken over, not copied.
bool Image::initWithTGAData(ImageTGA* tga) {
  if (tga->status != kTgaOk || !tga->imageData) return false;
  PF format = PF::NONE;
  if (tga->type == 2 || tga->type == 10) {
    if (tga->pixelDepth == 32) format = PF::RGBA8888;
    if (tga->pixelDepth == 24) format = PF::RGB888;
    if (tga->pixelDepth == 16) format = PF::RGB5A1;
  } else if ((tga->type == 3 || tga->type == 11) && tga->pixelDepth == 8) {
    format = PF::I8;
  }
  if (format == PF::NONE) return false;
  _renderFormat = format;
  _width = tga->width;
  _height = tga->height;
  _data = tga->imageData;
  // Cleared so the record no longer refers to the buffer this object now frees.
  tga->imageData = nullptr;
  // Example: 10 x 10 at 24 bits is 10 x 10 x 3 = 300 bytes.
  _dataLen = static_cast<ssize_t>(static_cast<long long>(_width) * _height * (tga->pixelDepth / 8));
  _fileType = Format::TGA;
  _hasPremultipliedAlpha = false;
  return true;
}

}  // namespace vane
