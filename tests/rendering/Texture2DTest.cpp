/*
 * Checks Texture2D against a live GL context. Each test builds textures through initWithData,
 * initWithMipmaps or initWithImage, then reads back GL state or draws the texture fullscreen and
 * samples one pixel to see what the GPU stored. The fixture gathers GPU capabilities first,
 * because some cases skip or change their expectation depending on what the device supports. It
 * also resets the default alpha pixel format around each test so that no case sees another's
 * setting. A small holder releases each texture at scope end, and one table-driven case calls the
 * static pixel converter without the fixture.
 */
#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageTestUtil.h"
#include "TextureDraw.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Texture2D.h"
#include "support/GLTestContext.h"
#include "support/TestData.h"

namespace vane {
namespace {

using PF = Texture2D::PixelFormat;
using test::Bytes;
using test::RGBA;

class Texture2DTest : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // Capability queries such as supportsBGRA8888 and the compressed-format checks read what this
    // call gathers, so it must run before any test body asks them.
    Configuration::getInstance()->gatherGPUInfo();
    Texture2D::setDefaultAlphaPixelFormat(PF::AUTO);
  }
  // Resetting here as well as in SetUp keeps a test that changes the global default from leaking
  // it into later suites.
  void TearDown() override { Texture2D::setDefaultAlphaPixelFormat(PF::AUTO); }

  // A tolerance of 1 per channel absorbs rounding when the GPU expands or converts channel depths.
  static void expectNear(const RGBA& got, const RGBA& want, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1) << what << ", channel " << i;
  }
};

// Creates the texture on construction and releases it when the holder leaves scope, so an ASSERT
// that returns early still frees it; operator-> lets tests call texture methods directly.
struct TextureHolder {
  Texture2D* texture = new Texture2D();
  ~TextureHolder() { texture->release(); }
  Texture2D* operator->() { return texture; }
};

TEST_F(Texture2DTest, EveryPlainFormatUploadsAndSamplesRight) {
  // The 16-bit cases copy these values' bytes in host memory order, which matches how GL reads
  // packed unsigned-short formats on the same machine.
  const uint16_t rgb565 = 0xF800, rgba4444 = 0xF00F, rgb5a1 = 0x07C1;
  struct Case {
    PF format;
    Bytes pixel;
    RGBA expected;
  } cases[] = {
      {PF::RGBA8888, {10, 20, 30, 255}, {10, 20, 30, 255}},
      {PF::RGB888, {10, 20, 30}, {10, 20, 30, 255}},
      {PF::RGB565, Bytes(reinterpret_cast<const unsigned char*>(&rgb565), reinterpret_cast<const unsigned char*>(&rgb565) + 2), {255, 0, 0, 255}},
      {PF::RGBA4444, Bytes(reinterpret_cast<const unsigned char*>(&rgba4444), reinterpret_cast<const unsigned char*>(&rgba4444) + 2), {255, 0, 0, 255}},
      {PF::RGB5A1, Bytes(reinterpret_cast<const unsigned char*>(&rgb5a1), reinterpret_cast<const unsigned char*>(&rgb5a1) + 2), {0, 255, 0, 255}},
      {PF::A8, {128}, {0, 0, 0, 128}},
      {PF::I8, {77}, {77, 77, 77, 255}},
      {PF::AI88, {77, 128}, {77, 77, 77, 128}},
      {PF::BGRA8888, {30, 20, 10, 255}, {10, 20, 30, 255}},
  };
  for (const Case& c : cases) {
    // BGRA8888 is only exercised when the device reports support for it; otherwise the upload
    // would be expected to fail.
    if (c.format == PF::BGRA8888 && !Configuration::getInstance()->supportsBGRA8888()) continue;
    TextureHolder t;
    ASSERT_TRUE(t->initWithData(c.pixel.data(), static_cast<ssize_t>(c.pixel.size()), c.format, 1, 1, Size(1, 1)))
        << static_cast<int>(c.format);
    EXPECT_NE(t->getName(), 0u);
    EXPECT_EQ(t->getPixelFormat(), c.format);
    // Bits per pixel must equal the byte size of one pixel times 8, e.g. 2 bytes for RGB565 gives
    // 16 and 1 byte for A8 gives 8.
    EXPECT_EQ(t->getBitsPerPixel(), static_cast<unsigned>(c.pixel.size() * 8));
    // A 1 x 1 texture fills its whole allocation, so the largest s coordinate is exactly 1.
    EXPECT_FLOAT_EQ(t->getMaxS(), 1.0f);
    test::drawTextureFullscreen(t->getName());
    // Any point of the fullscreen draw samples the single texel; (32, 32) is simply inside the
    // surface.
    expectNear(test::readPixel(32, 32), c.expected, "format " + std::to_string(static_cast<int>(c.format)));
  }
}

TEST_F(Texture2DTest, FormatsWithoutARowOrWithoutTheExtensionAreRefused) {
  const Bytes blocks(64, 0);
  for (PF format : {PF::PVRTC4, PF::PVRTC4A, PF::PVRTC2, PF::PVRTC2A, PF::ETC, PF::S3TC_DXT1, PF::S3TC_DXT5,
                    PF::ATC_RGB, PF::ATC_INTERPOLATED_ALPHA, PF::AUTO, PF::NONE}) {
    TextureHolder t;
    EXPECT_FALSE(t->initWithData(blocks.data(), 64, format, 8, 8, Size(8, 8))) << static_cast<int>(format);
    // A refused upload leaves the bits-per-pixel value at 0, so no format state is half-applied.
    EXPECT_EQ(t->getBitsPerPixel(), 0u);
  }
  // A level shorter than its rectangle would make GL read past it.
  TextureHolder shortData;
  // A 4 x 4 RGBA8888 level needs 4 * 4 * 4 = 64 bytes; 63 is refused.
  EXPECT_FALSE(shortData->initWithData(blocks.data(), 63, PF::RGBA8888, 4, 4, Size(4, 4)));
}

// Sides so large that their byte count passes any integer are refused
// without that count overflowing, and nothing reaches GL.
TEST_F(Texture2DTest, SidesBeyondAnyTextureAreRefused) {
  const Bytes data(64, 0);
  struct Case {
    int width, height;
    PF format;
  } cases[] = {{INT_MAX, INT_MAX, PF::RGBA8888}, {INT_MAX, 2, PF::RGBA8888}, {2, INT_MAX, PF::RGB888},
               {65536, 65536, PF::RGBA8888}, {INT_MAX, INT_MAX, PF::A8}};
  for (const Case& c : cases) {
    TextureHolder t;
    // Each case would need far more bytes than the 64 supplied, e.g. 65536 * 65536 * 4 = 2^34,
    // which does not fit in 32 bits.
    EXPECT_FALSE(t->initWithData(data.data(), 64, c.format, c.width, c.height, Size(1, 1)))
        << c.width << " x " << c.height;
    // Refusal happens before a GL texture name is generated, so the name stays 0.
    EXPECT_EQ(t->getName(), 0u);
  }
}

TEST_F(Texture2DTest, CompressedUploadNeedsAnyCompressedSupport) {
  // Every compressed row is PVRTC; any of the four kinds of support lets the
  // upload reach the driver (which then answers for the format itself, and the
  // texture keeps the name it made), while none refuses it before a name is made.
  Configuration* c = Configuration::getInstance();
  const bool any = c->supportsPVRTC() || c->supportsETC() || c->supportsS3TC() || c->supportsATITC();
  const Bytes blocks(32, 0);
  TextureHolder t;
  const bool uploaded = t->initWithData(blocks.data(), 32, PF::PVRTC4, 8, 8, Size(8, 8));
  // A GL name exists exactly when some compressed support is present, whether or not the driver
  // then accepts PVRTC.
  EXPECT_EQ(t->getName() != 0, any);
  if (!c->supportsPVRTC()) {
    EXPECT_FALSE(uploaded);
  }
}

TEST_F(Texture2DTest, HoldsThePlainTexturedProgramFromUploadToDestruction) {
  GLProgramCache* cache = GLProgramCache::getInstance();
  GLProgram* plain = cache->getProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE);
  GLProgram* other = cache->getProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(other, nullptr);
  // The counts are recorded before the texture exists, so each later check is relative and
  // independent of other holders of the cached programs.
  const unsigned plainRefs = plain->getReferenceCount();
  const unsigned otherRefs = other->getReferenceCount();

  auto* t = new Texture2D();
  // A fresh texture holds no program until its first successful upload.
  EXPECT_EQ(t->getGLProgram(), nullptr);
  const Bytes data(16, 0xFF);
  ASSERT_TRUE(t->initWithData(data.data(), 16, PF::RGBA8888, 2, 2, Size(2, 2)));
  EXPECT_EQ(t->getGLProgram(), plain);
  EXPECT_EQ(plain->getReferenceCount(), plainRefs + 1);
  ASSERT_TRUE(t->initWithData(data.data(), 16, PF::RGBA8888, 2, 2, Size(2, 2)));  // held once, not twice
  EXPECT_EQ(plain->getReferenceCount(), plainRefs + 1);

  t->setGLProgram(other);
  // Switching programs drops the texture's reference to the old one and takes one on the new.
  EXPECT_EQ(plain->getReferenceCount(), plainRefs);
  EXPECT_EQ(other->getReferenceCount(), otherRefs + 1);
  // A refused upload leaves the program as it was.
  EXPECT_FALSE(t->initWithData(data.data(), 16, PF::ETC, 2, 2, Size(2, 2)));
  EXPECT_EQ(t->getGLProgram(), other);

  t->release();
  // Releasing the texture gives back its reference to whatever program it holds at that moment.
  EXPECT_EQ(other->getReferenceCount(), otherRefs);
}

TEST_F(Texture2DTest, UnpackAlignmentFollowsTheRowLength) {
  struct Case {
    PF format;
    int width;
    GLint alignment;
  } cases[] = {{PF::RGB888, 3, 1}, {PF::RGBA8888, 4, 8}, {PF::RGB565, 2, 4}, {PF::AI88, 1, 2}, {PF::RGBA8888, 1, 4}};
  for (const Case& c : cases) {
    const Bytes data(64, 200);
    TextureHolder t;
    ASSERT_TRUE(t->initWithData(data.data(), 64, c.format, c.width, 1, Size()));
    GLint alignment = 0;
    // The alignment is read from global GL state after the upload, so the value the upload set is
    // what remains.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, c.alignment) << c.width;
  }
}

TEST_F(Texture2DTest, MipmapLevelsHalveDownToOne) {
  // The levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1: each side halves per level but never drops below
  // 1, at 4 bytes per pixel.
  Bytes levels[4] = {Bytes(8 * 2 * 4, 255), Bytes(4 * 1 * 4, 255), Bytes(2 * 1 * 4, 255), Bytes(4, 255)};
  MipmapInfo info[4];
  for (int i = 0; i < 4; ++i) info[i] = {levels[i].data(), static_cast<int>(levels[i].size())};
  TextureHolder t;
  ASSERT_TRUE(t->initWithMipmaps(info, 4, PF::RGBA8888, 8, 2));
  EXPECT_TRUE(t->hasMipmaps());
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  // With several levels, the minification filter chosen uses the mipmaps.
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
  // Level 2 is 2 x 1 pixels and needs 8 bytes, so a length of 7 makes the whole mipmap upload
  // fail.
  info[2].len = 7;  // one level short of its 2 x 1 pixels
  TextureHolder bad;
  EXPECT_FALSE(bad->initWithMipmaps(info, 4, PF::RGBA8888, 8, 2));
}

TEST_F(Texture2DTest, FilteringSwitchesOnlyOnChange) {
  const Bytes data(16, 1);
  TextureHolder t;
  ASSERT_TRUE(t->initWithData(data.data(), 16, PF::RGBA8888, 2, 2, Size()));
  auto filters = [&] {
    GLint minF = 0, magF = 0;
    // The texture is bound before querying because glGetTexParameteriv reads the currently bound
    // texture.
    glBindTexture(GL_TEXTURE_2D, t->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minF);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magF);
    return std::make_pair(minF, magF);
  };
  t->setAliasTexParameters();
  EXPECT_EQ(filters(), std::make_pair(GL_NEAREST, GL_NEAREST));
  // A second call does nothing: the parameters set behind its back survive.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  t->setAliasTexParameters();
  EXPECT_EQ(filters().first, GL_LINEAR);
  t->setAntiAliasTexParameters();
  EXPECT_EQ(filters(), std::make_pair(GL_LINEAR, GL_LINEAR));
}

// Runs without the GL fixture because convertDataToFormat only rewrites bytes in memory.
TEST(Texture2DConversion, TableOfPixels) {
  struct Case {
    PF from, to;
    Bytes in;
    Bytes out;
  } cases[] = {
      {PF::RGBA8888, PF::RGBA4444, {255, 128, 0, 255}, {0x0F, 0xF8}},
      {PF::RGB888, PF::I8, {255, 255, 255, 0, 0, 0, 10, 20, 30}, {255, 0, 18}},
      {PF::RGBA8888, PF::RGB888, {1, 2, 3, 4}, {1, 2, 3}},
      {PF::RGBA8888, PF::A8, {1, 2, 3, 4}, {4}},
      {PF::RGBA8888, PF::AI88, {10, 20, 30, 40}, {18, 40}},
      {PF::RGBA8888, PF::RGB565, {255, 0, 255, 9}, {0x1F, 0xF8}},
      {PF::RGBA8888, PF::RGB5A1, {0, 255, 0, 128}, {0xC1, 0x07}},
      {PF::RGB888, PF::RGBA8888, {1, 2, 3}, {1, 2, 3, 255}},
      {PF::RGB888, PF::AI88, {10, 20, 30}, {18, 255}},
      {PF::RGB888, PF::RGBA4444, {255, 255, 255}, {0xFF, 0xFF}},
      {PF::RGB888, PF::RGB5A1, {0, 0, 0}, {0x01, 0x00}},
      {PF::I8, PF::RGBA8888, {9}, {9, 9, 9, 255}},
      {PF::I8, PF::AI88, {9}, {9, 255}},
      {PF::I8, PF::RGB565, {255}, {0xFF, 0xFF}},
      {PF::AI88, PF::RGBA8888, {9, 7}, {9, 9, 9, 7}},
      {PF::AI88, PF::A8, {9, 7}, {7}},
      {PF::AI88, PF::I8, {9, 7}, {9}},
      {PF::AI88, PF::RGBA4444, {0xFF, 0x80}, {0xF8, 0xFF}},
      {PF::RGBA8888, PF::RGBA8888, {1, 2, 3, 4}, {1, 2, 3, 4}},  // same format: untouched
      {PF::RGB565, PF::RGBA8888, {1, 2}, {1, 2}},                // source without conversions
      {PF::I8, PF::BGRA8888, {5}, {5}},                          // target without a row in the table
      {PF::RGB888, PF::RGB888, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    unsigned char* out = nullptr;
    ssize_t outLen = 0;
    const PF result = Texture2D::convertDataToFormat(c.in.data(), static_cast<ssize_t>(c.in.size()), c.from, c.to,
                                                     &out, &outLen);
    EXPECT_EQ(Bytes(out, out + outLen), c.out) << int(c.from) << " -> " << int(c.to);
    // When no conversion happens, the output pointer aliases the input; only a converted buffer is
    // separately allocated.
    const bool converted = out != c.in.data();
    // The returned format is the target when a conversion happened and the source format
    // otherwise, e.g. for I8 to BGRA8888.
    EXPECT_EQ(result, converted ? c.to : c.from);
    // Converted buffers are released with std::free, so they must come from the C allocator.
    if (converted) std::free(out);
  }
  // A trailing partial pixel is ignored.
  const Bytes partial = {1, 2, 3, 4, 5};
  unsigned char* out = nullptr;
  ssize_t outLen = 0;
  Texture2D::convertDataToFormat(partial.data(), 5, PF::RGBA8888, PF::A8, &out, &outLen);
  // Five RGBA8888 bytes make one whole pixel plus one stray byte, so A8 output is a single byte.
  EXPECT_EQ(outLen, 1);
  std::free(out);
}

TEST_F(Texture2DTest, ImagesUploadConvertedAndKeepTheirAlphaState) {
  Image* image = new Image();
  const Bytes pixel = {255, 128, 0, 255};
  ASSERT_TRUE(image->initWithRawData(pixel.data(), 4, 1, 1, 8, true));
  TextureHolder plain, reduced;
  ASSERT_TRUE(plain->initWithImage(image));
  EXPECT_EQ(plain->getPixelFormat(), PF::RGBA8888);
  EXPECT_TRUE(plain->hasPremultipliedAlpha());
  ASSERT_TRUE(reduced->initWithImage(image, PF::RGBA4444));
  EXPECT_EQ(reduced->getPixelFormat(), PF::RGBA4444);
  test::drawTextureFullscreen(reduced->getName());
  // 128 in 8 bits keeps 4 bits (8) and expands back as 8 * 17 = 136, which is why green reads 136.
  expectNear(test::readPixel(10, 10), {255, 136, 0, 255}, "RGBA4444 from an image");
  // A null image is refused instead of dereferenced.
  EXPECT_FALSE(TextureHolder()->initWithImage(nullptr));
  image->release();

  // Wider than the device allows.
  const int max = Configuration::getInstance()->getMaxTextureSize();
  ASSERT_GT(max, 0);
  // One row of max + 1 pixels at 4 bytes each, a single pixel wider than the device limit.
  Bytes wide(static_cast<size_t>(max + 1) * 4, 0);
  Image* tooWide = new Image();
  ASSERT_TRUE(tooWide->initWithRawData(wide.data(), static_cast<ssize_t>(wide.size()), max + 1, 1, 8));
  EXPECT_FALSE(TextureHolder()->initWithImage(tooWide));
  tooWide->release();
}

TEST_F(Texture2DTest, DdsBlocksDrawAfterSoftwareDecoding) {
  VANE_REQUIRE_TESTDATA();
  const Bytes file = test::readFileBytes(test::testDataPath("gpu/dds/kueken7_rgba_dxt1_unorm.dds"));
  Image* image = new Image();
  ASSERT_TRUE(image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
  TextureHolder t;
  ASSERT_TRUE(t->initWithImage(image));
  // The decoded file carries its own mip levels, so the texture reports mipmaps.
  EXPECT_TRUE(t->hasMipmaps());
  EXPECT_EQ(t->getPixelsWide(), 256);
  t->setAliasTexParameters();
  glBindTexture(GL_TEXTURE_2D, t->getName());
  // Plain GL_NEAREST samples only the base level, so the read pixel comes from the 256-pixel image
  // data and not from a smaller mip.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  test::drawTextureFullscreen(t->getName());
  // Surface pixel (x, y) samples texel (4x + 2, 4y + 2) of the 256-pixel level;
  // the image's first row is the texture's t = 0.
  const unsigned char* texel = image->getData() + (static_cast<size_t>(4 * 20 + 2) * 256 + 4 * 12 + 2) * 4;
  RGBA got = test::readPixel(12, 20);
  EXPECT_EQ(got, (RGBA{texel[0], texel[1], texel[2], texel[3]}));
  image->release();
}

TEST_F(Texture2DTest, DescriptionNamesTheTexture) {
  const Bytes data(4 * 6, 0);
  TextureHolder t;
  ASSERT_TRUE(t->initWithData(data.data(), 24, PF::RGBA8888, 3, 2, Size(30, 20)));
  // The pixel size comes from the width and height, 3 x 2, and not from the Size(30, 20) argument.
  EXPECT_EQ(t->getContentSizeInPixels().width, 3.0f);  // the content size argument is not used
  EXPECT_EQ(t->description(),
            "<Texture2D | Name = " + std::to_string(t->getName()) + " | Dimensions = 3 x 2 | Coordinates = (1.00, 1.00)>");
}

}  // namespace
}  // namespace vane
