/*
 * Builds small PVR v2 and v3, DDS, KTX and TGA files in memory with header-writing helpers, and
 * decodes them through Image::initWithImageData. The tests check format, mipmap layout and pixel
 * bytes. Each has a table of files with one bad field that must be refused. Shared test-data files
 * are checked where VANE_REQUIRE_TESTDATA allows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ImageTestUtil.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Tga.h"
#include "support/TestData.h"

namespace vane {
namespace {

using test::Bytes;
using PF = Texture2D::PixelFormat;
using Format = Image::Format;

// Owns one Image from new and releases it at scope end, so a refused decode needs no cleanup.
struct ImageHolder {
  Image* image = new Image();
  ~ImageHolder() { image->release(); }
  bool decode(const Bytes& b) { return image->initWithImageData(b.data(), static_cast<ssize_t>(b.size())); }
  Image* operator->() { return image; }
};

// Writes v little-endian into four bytes that must already exist.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Version-2 PVR: a zeroed 52-byte header holding 52 at 0, height 4, width 8, pixel type 16, data
// length 20 and the tag at 44, then payload bytes of 0x5A. Data length and payload are separate,
// so a header can claim what the file lacks.
Bytes pvr2(uint32_t width, uint32_t height, uint32_t type, uint32_t dataLength, size_t payload) {
  Bytes b(52 + payload, 0x5A);
  std::fill(b.begin(), b.begin() + 52, 0);
  put32(b, 0, 52);
  put32(b, 4, height);
  put32(b, 8, width);
  put32(b, 16, type);
  put32(b, 20, dataLength);
  std::memcpy(&b[44], "PVR!", 4);
  return b;
}

// Version-3 PVR: magic 0, flags 4, channel letters 8, bits per channel 12, height 24, width 28,
// mipmaps 44 and metadata length 48; metadata follows the 52-byte header, then the payload.
Bytes pvr3(uint32_t width, uint32_t height, const char letters[4], const unsigned char bits[4], uint32_t mipmaps,
           uint32_t flags, uint32_t metadata, size_t payload) {
  Bytes b(52 + metadata + payload, 0x33);
  std::fill(b.begin(), b.begin() + 52, 0);
  std::memcpy(&b[0], "PVR\3", 4);
  put32(b, 4, flags);
  std::memcpy(&b[8], letters, 4);
  std::memcpy(&b[12], bits, 4);
  put32(b, 24, height);
  put32(b, 28, width);
  put32(b, 44, mipmaps);
  put32(b, 48, metadata);
  return b;
}

const unsigned char k8888[4] = {8, 8, 8, 8};

Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

// Copies the file and overwrites one field, giving a well-formed file a single lying value.
Bytes withField(Bytes b, size_t at, uint32_t v) {
  put32(b, at, v);
  return b;
}

TEST(ImagePvr, Version2LevelsAndLies) {
  // RGBA8888 2x2 with its 1x1 level: 16 + 4 bytes.
  ImageHolder image;
  ASSERT_TRUE(image.decode(pvr2(2, 2, 0x12, 20, 20)));
  EXPECT_EQ(image->getFileType(), Format::PVR);
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  EXPECT_FALSE(image->isPremultipliedAlphaKnown());
  // Data length 20 holds level 0 (2x2x4 = 16) and level 1 (1x1x4 = 4), stored back to back.
  ASSERT_EQ(image->getNumberOfMipmaps(), 2);
  EXPECT_EQ(image->getMipmaps()[0].len, 16);
  EXPECT_EQ(image->getMipmaps()[1].len, 4);
  EXPECT_EQ(image->getMipmaps()[1].address, image->getData() + 16);

  struct Case {
    const char* name;
    Bytes file;
  } refused[] = {
      {"data length beyond the file", pvr2(2, 2, 0x12, 64, 20)},
      {"a level cut short", pvr2(2, 2, 0x12, 18, 18)},
      {"17 levels of 1x1", pvr2(1, 1, 0x12, 17 * 4, 17 * 4)},
      {"unknown pixel type", pvr2(2, 2, 0x14, 16, 16)},
      {"PVRTC without the extension", pvr2(8, 8, 0x19, 32, 32)},
      {"no pixels", pvr2(0, 2, 0x12, 16, 16)},
      {"header only", Bytes(pvr2(2, 2, 0x12, 16, 0))},
  };
  // Each is refused with null data: 64 bytes claimed with 20 present, 18 where 20 are needed, 17
  // levels, an unknown type, PVRTC without support, zero width, and 16 bytes claimed with none
  // present.
  for (const Case& c : refused) {
    ImageHolder bad;
    EXPECT_FALSE(bad.decode(c.file)) << c.name;
    EXPECT_EQ(bad->getData(), nullptr) << c.name;
  }
}

TEST(ImagePvr, Version3FlagsMetadataAndLimits) {
  // 2x1 RGBA8888, premultiplied flag, 8 bytes of metadata to skip.
  Bytes file = pvr3(2, 1, "rgba", k8888, 1, 2, 8, 8);
  // Metadata fills bytes 52 to 59, so the pixels start at 60; reading 1 back as the first data
  // byte shows the metadata was skipped. 2x1x4 = 8 data bytes.
  for (int i = 0; i < 8; ++i) file[60 + i] = static_cast<unsigned char>(i + 1);
  ImageHolder image;
  ASSERT_TRUE(image.decode(file));
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  EXPECT_TRUE(image->hasPremultipliedAlpha());
  EXPECT_TRUE(image->isPremultipliedAlphaKnown());
  EXPECT_EQ(image->getDataLen(), 8);
  EXPECT_EQ(image->getData()[0], 1);

  const unsigned char k565[4] = {5, 6, 5, 0};
  ImageHolder rgb565;
  // Payload 10 is two RGB565 levels: 2x2x2 = 8 plus 1x1x2 = 2.
  ASSERT_TRUE(rgb565.decode(pvr3(2, 2, "rgb\0", k565, 2, 0, 0, 10)));
  EXPECT_EQ(rgb565->getRenderFormat(), PF::RGB565);
  EXPECT_FALSE(rgb565->hasPremultipliedAlpha());
  EXPECT_EQ(rgb565->getNumberOfMipmaps(), 2);

  const char pvrtc[4] = {3, 0, 0, 0};
  const unsigned char none[4] = {0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes file;
  } refused[] = {
      {"17 mipmaps", pvr3(1, 1, "rgba", k8888, 17, 0, 0, 17 * 4)},
      {"metadata beyond the file", withField(pvr3(1, 1, "rgba", k8888, 1, 0, 0, 4), 48, 100)},
      {"pixels beyond the file", pvr3(4, 4, "rgba", k8888, 1, 0, 0, 60)},
      {"PVRTC 4 bpp without the extension", pvr3(8, 8, pvrtc, none, 1, 0, 0, 32)},
      {"unknown channels", pvr3(1, 1, "xyzw", k8888, 1, 0, 0, 4)},
      {"51 bytes", firstBytes(pvr3(1, 1, "rgba", k8888, 1, 0, 0, 0), 51)},
  };
  // Refused: 17 levels, a metadata length of 100 with 4 bytes left, 64 needed pixel bytes with 60
  // present, PVRTC without the extension, unknown channels, and a header one byte short.
  for (const Case& c : refused) {
    ImageHolder bad;
    EXPECT_FALSE(bad.decode(c.file)) << c.name;
  }
}

TEST(ImagePvr, SharedPvrtcFilesAreRefusedWithoutTheExtension) {
  VANE_REQUIRE_TESTDATA();
  for (const char* name : {"PVRBPP4_RGBA_TM.pvr", "texture_compression_ptc14.pvr", "texture_compression_ptc12.pvr"}) {
    ImageHolder image;
    EXPECT_FALSE(image.decode(test::readFileBytes(test::testDataPath(std::string("gpu/pvr/") + name)))) << name;
    EXPECT_EQ(image->getData(), nullptr);
  }
}

TEST(ImageEtc, PkmDecodesInSoftware) {
  VANE_REQUIRE_TESTDATA();
  const Bytes file = test::readFileBytes(test::testDataPath("gpu/pkm/ETC1_RGB_1281x721.pkm"));
  ImageHolder image;
  ASSERT_TRUE(image.decode(file));
  EXPECT_EQ(image->getFileType(), Format::ETC);
  EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
  EXPECT_EQ(image->getWidth(), 1281);
  EXPECT_EQ(image->getHeight(), 721);
  // Software decoding gives 3 bytes per pixel: 1281 x 721 x 3 = 2,770,803.
  EXPECT_EQ(image->getDataLen(), 1281 * 721 * 3);

  ImageHolder cut;  // blocks missing at the end
  // Dropping the last 8 bytes leaves blocks missing; clearing bytes 8-9 and 12-13 gives zero
  // width; both are refused.
  EXPECT_FALSE(cut.decode(Bytes(file.begin(), file.end() - 8)));
  Bytes zeroWidth = file;
  zeroWidth[8] = zeroWidth[9] = zeroWidth[12] = zeroWidth[13] = 0;
  ImageHolder zero;
  EXPECT_FALSE(zero.decode(zeroWidth));
}

// DDS: magic, height 12, width 16, mipmap count 28 and four-character code 84 in a 128-byte
// header, then a zeroed payload.
Bytes dds(uint32_t width, uint32_t height, uint32_t mipmaps, const char code[4], size_t payload) {
  Bytes b(128 + payload, 0);
  std::memcpy(&b[0], "DDS ", 4);
  put32(b, 12, height);
  put32(b, 16, width);
  put32(b, 28, mipmaps);
  std::memcpy(&b[84], code, 4);
  return b;
}

TEST(ImageDds, S3tcDecodesToRgbaWithEveryLevel) {
  // One DXT1 block, white: colour 0 = colour 1 = 0xFFFF, indices 0.
  Bytes file = dds(4, 4, 1, "DXT1", 8);
  file[128] = file[129] = file[130] = file[131] = 0xFF;
  ImageHolder image;
  ASSERT_TRUE(image.decode(file));
  EXPECT_EQ(image->getFileType(), Format::S3TC);
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  // One 4x4 block decodes to 4x4x4 = 64 RGBA bytes.
  ASSERT_EQ(image->getDataLen(), 64);
  EXPECT_EQ(Bytes(image->getData(), image->getData() + 4), (Bytes{248, 255, 248, 255}));

  struct Case {
    const char* name;
    Bytes file;
  } refused[] = {
      {"unknown code", dds(4, 4, 1, "DXT2", 16)},
      {"17 mipmaps", dds(1 << 16 >> 4, 1, 17, "DXT1", 100000)},
      {"blocks missing", dds(8, 8, 1, "DXT5", 63)},
      {"a level missing", dds(8, 8, 2, "DXT1", 32)},
      {"no size", dds(0, 4, 1, "DXT1", 8)},
      {"header cut", firstBytes(dds(4, 4, 1, "DXT1", 8), 100)},
  };
  // Refused with null data: DXT2; 17 levels of a 4096x1 image; an 8x8 DXT5 needing four 16-byte
  // blocks (64) with 63 present; an 8x8 DXT1 with only its 32-byte base level for two levels; zero
  // width; a header cut at 100 of 128 bytes.
  for (const Case& c : refused) {
    ImageHolder bad;
    EXPECT_FALSE(bad.decode(c.file)) << c.name;
    EXPECT_EQ(bad->getData(), nullptr) << c.name;
  }
}

TEST(ImageDds, SharedFiles) {
  VANE_REQUIRE_TESTDATA();
  struct Case {
    const char* name;
    bool decodes;
    int width, levels;
  } cases[] = {
      {"dxt1-rgb-4bbp-noalpha_MipMaps-1.dds", true, 256, 1},
      {"dxt3-argb-8bbp-explicitalpha_MipMaps-1.dds", true, 256, 1},
      {"dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", true, 256, 1},
      {"dxt5-colorblock-alpha-issue-4142.dds", true, 0, 1},
      {"test.dds", true, 16, 0},
      {"kueken7_rgba_dxt1_unorm.dds", true, 256, 9},
      {"kueken8_rgba8_srgb.dds", false, 0, 0},  // extended header, no S3TC code
  };
  for (const Case& c : cases) {
    ImageHolder image;
    EXPECT_EQ(image.decode(test::readFileBytes(test::testDataPath(std::string("gpu/dds/") + c.name))), c.decodes)
        << c.name;
    if (!c.decodes) continue;
    // A table width or level count of 0 means that value is not checked.
    if (c.width) {
      EXPECT_EQ(image->getWidth(), c.width) << c.name;
    }
    if (c.levels) {
      EXPECT_EQ(image->getNumberOfMipmaps(), c.levels) << c.name;
    }
    long long total = 0;
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) total += image->getMipmaps()[i].len;
    EXPECT_EQ(total, image->getDataLen()) << c.name;
  }
}

// KTX: the 12-byte identifier, the endianness word at 12, internal format 28, width 36, height 40,
// mipmaps 56 and key-value length 60; the key-value data follows the 64-byte header, then the
// payload.
Bytes ktx(uint32_t internalFormat, uint32_t width, uint32_t height, uint32_t mipmaps, uint32_t keyValue,
          size_t payload) {
  Bytes b(64 + keyValue + payload, 0);
  const unsigned char id[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  std::memcpy(&b[0], id, 12);
  put32(b, 12, 0x04030201);
  put32(b, 28, internalFormat);
  put32(b, 36, width);
  put32(b, 40, height);
  put32(b, 56, mipmaps);
  put32(b, 60, keyValue);
  return b;
}

TEST(ImageKtx, AtcDecodesAndEverythingElseIsRefused) {
  // ATC RGB, one block after 4 bytes of key-value data and the 4-byte level size.
  Bytes file = ktx(0x8C92, 4, 4, 0, 4, 4 + 8);
  // 64 header bytes, 4 key-value bytes and the 4-byte level size put the block at 72.
  const size_t block = 64 + 4 + 4;
  file[block + 0] = 0x1F;  // colour 0: bits 0-4 set
  ImageHolder image;
  ASSERT_TRUE(image.decode(file));  // a level count of 0 still means the base level
  EXPECT_EQ(image->getFileType(), Format::ATITC);
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  ASSERT_EQ(image->getNumberOfMipmaps(), 1);
  EXPECT_EQ(Bytes(image->getData(), image->getData() + 4), (Bytes{248, 4, 0, 255}));

  struct Case {
    const char* name;
    Bytes file;
  } refused[] = {
      {"block cut", ktx(0x8C92, 4, 4, 1, 0, 4 + 7)},
      {"key-value data beyond the file", withField(ktx(0x8C92, 4, 4, 1, 0, 12), 60, 1000)},
      {"17 levels", ktx(0x87EE, 1 << 16 >> 4, 1, 17, 0, 100000)},
      {"not ATC", ktx(0x8D64, 4, 4, 1, 0, 12)},
  };
  // Refused: a block cut to 7 bytes, key-value length 1000, 17 levels, and a format other than
  // ATC.
  for (const Case& c : refused) {
    ImageHolder bad;
    EXPECT_FALSE(bad.decode(c.file)) << c.name;
  }

  VANE_REQUIRE_TESTDATA();
  for (const char* name : {"etc1.ktx", "texture_compression_etc1.ktx", "rgba-reference.ktx", "etc2-rgba8.ktx",
                           "rgb-mipmap-reference.ktx", "orient-down-metadata.ktx"}) {
    ImageHolder shared;
    EXPECT_FALSE(shared.decode(test::readFileBytes(test::testDataPath(std::string("gpu/ktx/") + name)))) << name;
  }
}

// TGA: type at 2, little-endian width at 12-13 and height at 14-15, bits per pixel at 16 and
// descriptor at 17, then the body after the 18-byte header.
Bytes tga(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor, const Bytes& body) {
  Bytes b(18 + body.size(), 0);
  std::copy(body.begin(), body.end(), b.begin() + 18);
  b[2] = type;
  b[12] = width & 0xFF, b[13] = width >> 8;
  b[14] = height & 0xFF, b[15] = height >> 8;
  b[16] = depth;
  b[17] = descriptor;
  return b;
}

TEST(ImageTga, RowsComeOutTopFirstForBothOrigins) {
  // Two rows of one BGR pixel: first stored blue, then red.
  const Bytes body = {255, 0, 0, 0, 0, 255};
  ImageHolder bottomFirst, topFirst;
  // With descriptor 0x00 the bottom row is stored first, so the output starts with red, RGB
  // 255,0,0. With 0x20 the top row is stored first, so blue comes first.
  ASSERT_TRUE(bottomFirst.decode(tga(2, 1, 2, 24, 0x00, body)));
  EXPECT_EQ(bottomFirst->getFileType(), Format::TGA);
  EXPECT_EQ(bottomFirst->getRenderFormat(), PF::RGB888);
  EXPECT_EQ(Bytes(bottomFirst->getData(), bottomFirst->getData() + 6), (Bytes{255, 0, 0, 0, 0, 255}));
  ASSERT_TRUE(topFirst.decode(tga(2, 1, 2, 24, 0x20, body)));
  EXPECT_EQ(Bytes(topFirst->getData(), topFirst->getData() + 6), (Bytes{0, 0, 255, 255, 0, 0}));
}

TEST(ImageTga, SixteenBitPixelsBecomeRgb5a1) {
  // A1R5G5B5: opaque red, then green with the attribute bit clear.
  ImageHolder image;
  // 0xFC00 has the attribute bit and red 31, giving 0xF801, with red in the top five bits and
  // alpha in bit 0. 0x03E0 is green with the bit clear, giving 0x07C0. Descriptor 0x21 declares
  // one alpha bit; with 0x20 the same green gives 0x07C1.
  ASSERT_TRUE(image.decode(tga(2, 2, 1, 16, 0x21, {0x00, 0xFC, 0xE0, 0x03})));
  EXPECT_EQ(image->getRenderFormat(), PF::RGB5A1);
  uint16_t px[2];
  std::memcpy(px, image->getData(), 4);
  EXPECT_EQ(px[0], 0xF801);
  EXPECT_EQ(px[1], 0x07C0);
  // Without alpha bits in the descriptor, every pixel is opaque.
  ImageHolder opaque;
  ASSERT_TRUE(opaque.decode(tga(2, 1, 1, 16, 0x20, {0xE0, 0x03})));
  std::memcpy(px, opaque->getData(), 2);
  EXPECT_EQ(px[0], 0x07C1);
}

TEST(ImageTga, RunLengthAndRefusals) {
  // A run of 3 grey pixels 9, then a raw packet of one 7.
  ImageHolder grey;
  // 0x82 is a run (top bit set) of 2+1 pixels of 9; 0x00 is a raw packet of one pixel, 7.
  ASSERT_TRUE(grey.decode(tga(11, 2, 2, 8, 0x20, {0x82, 9, 0x00, 7})));
  EXPECT_EQ(grey->getRenderFormat(), PF::I8);
  EXPECT_EQ(Bytes(grey->getData(), grey->getData() + 4), (Bytes{9, 9, 9, 7}));

  // A packet that names more pixels than are left is cut at the last pixel.
  struct Clipped {
    const char* name;
    Bytes file;
    Bytes pixels;
  } clipped[] = {
      {"run past the end", tga(10, 1, 1, 24, 0x20, {0x81, 1, 2, 3}), {3, 2, 1}},
      {"raw packet past the end", tga(11, 3, 1, 8, 0x20, {0x81, 5, 0x05, 6, 7, 8}), {5, 5, 6}},
  };
  // The 1x1 run keeps one BGR pixel as 3,2,1; the 3x1 image takes a run of 5,5, then only the
  // first of six raw pixels.
  for (const Clipped& c : clipped) {
    ImageHolder image;
    ASSERT_TRUE(image.decode(c.file)) << c.name;
    EXPECT_EQ(Bytes(image->getData(), image->getData() + c.pixels.size()), c.pixels) << c.name;
  }

  struct Case {
    const char* name;
    Bytes file;
  } refused[] = {
      {"run-length data cut", tga(10, 4, 4, 32, 0x20, {0x83, 1, 2, 3, 4})},
      {"raw data cut", tga(2, 4, 4, 24, 0, Bytes(47, 1))},
      {"colour-mapped", tga(1, 1, 1, 8, 0, {0})},
      {"15-bit", tga(2, 1, 1, 15, 0, {0, 0})},
      {"no width", tga(2, 0, 1, 24, 0, {0, 0, 0})},
      {"header cut", Bytes(17, 0)},
  };
  // Refused with null data: a 32-bit run covering 4 of 16 pixels, 47 of 48 raw bytes,
  // colour-mapped, 15-bit, zero width, and a 17-byte header.
  for (const Case& c : refused) {
    ImageHolder bad;
    EXPECT_FALSE(bad.decode(c.file)) << c.name;
    EXPECT_EQ(bad->getData(), nullptr) << c.name;
  }
  // The lower-level loader reports the cut run-length file as a read error with no pixels.
  ImageTGA* loaded = tgaLoadBuffer(refused[0].file.data(), static_cast<long>(refused[0].file.size()));
  EXPECT_EQ(loaded->status, kTgaErrorReadingFile);
  EXPECT_EQ(loaded->imageData, nullptr);
  tgaDestroy(loaded);
}

Bytes pixelsOf(const std::string& path, bool premultiply) {
  ImageHolder image;
  EXPECT_TRUE(image.decode(test::readFileBytes(path))) << path;
  if (!image->getData()) return {};
  Bytes out(image->getData(), image->getData() + image->getDataLen());
  // Premultiplies straight RGBA8888 as c*(a+1)>>8: c=200 and a=128 give 25800>>8 = 100; a=255
  // keeps c, and a=0 gives 0.
  if (premultiply && image->getRenderFormat() == PF::RGBA8888 && !image->hasPremultipliedAlpha()) {
    for (size_t i = 0; i < out.size(); i += 4) {
      for (int c = 0; c < 3; ++c) out[i + c] = static_cast<unsigned char>((out[i + c] * (out[i + 3] + 1u)) >> 8);
    }
  }
  return out;
}

TEST(ImageTga, SharedFilesMatchTheirReferences) {
  VANE_REQUIRE_TESTDATA();
  const std::string dir = test::testDataPath("gpu/tga/");
  const Bytes rgb = pixelsOf(dir + "200x32_rgb_bl_raw.tga", false);
  // Raw and RLE files and both origins must match: 200x32x3 = 19,200 bytes for RGB, and 200x32x4 =
  // 25,600 for RGBA.
  ASSERT_EQ(rgb.size(), 200u * 32 * 3);
  for (const char* name : {"200x32_rgb_bl_rle.tga", "200x32_rgb_tl_rle.tga"}) {
    EXPECT_EQ(pixelsOf(dir + name, false), rgb) << name;
  }
  const Bytes rgba = pixelsOf(dir + "200x32_rgba_bl_raw.tga", false);
  ASSERT_EQ(rgba.size(), 200u * 32 * 4);
  for (const char* name : {"200x32_rgba_bl_rle.tga", "200x32_rgba_tl_raw.tga", "200x32_rgba_tl_rle.tga"}) {
    EXPECT_EQ(pixelsOf(dir + name, false), rgba) << name;
  }
  // The reference PNGs come back premultiplied; so are the TGA pixels compared with them.
  for (const char* name : {"top_left", "top_right", "bottom_left", "bottom_right"}) {
    const Bytes expected = pixelsOf(dir + "expected/" + name + ".tga.png", false);
    EXPECT_EQ(pixelsOf(dir + name + ".tga", true), expected) << name;
  }
  EXPECT_EQ(pixelsOf(dir + "cross_scan_line.tga", false), (Bytes{0xFF, 0x00, 0x00, 0xFF}));
  ImageHolder withId;
  ASSERT_TRUE(withId.decode(test::readFileBytes(dir + "tga_id_field.tga")));
  EXPECT_EQ(withId->getWidth(), 100);
  for (const char* name : {"200x32_p_bl_raw.tga", "cross_scan_line_truncated.tga"}) {
    ImageHolder refused;
    EXPECT_FALSE(refused.decode(test::readFileBytes(dir + name))) << name;
  }
}

}  // namespace
}  // namespace vane
