/*
 * Tests how Image decodes bytes in each supported format: picking the format from leading bytes,
 * PNG premultiplication and pixel-format mapping, unwrapping gzip and CCZ containers, JPEG, TIFF
 * and WebP decoding, raw RGBA input and reading from a path. Fixtures are either written in memory
 * by the ImageTestUtil helpers, which call each library's own encoder, or read from a shared
 * test-data tree that VANE_REQUIRE_TESTDATA guards. Each test wraps its Image in ImageHolder. On
 * refused input it checks that getData is null, so a failed decode must leave no partial pixels
 * behind.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "ImageTestUtil.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/ZipUtils.h"
#include "support/TestData.h"

namespace vane {
namespace {

using test::Bytes;
using PF = Texture2D::PixelFormat;
using Format = Image::Format;

// Owns one Image for a test's scope, with release in the destructor pairing with the new. decode
// hands the whole buffer to initWithImageData and returns its result.
struct ImageHolder {
  Image* image = new Image();
  ~ImageHolder() { image->release(); }
  bool decode(const Bytes& b) { return image->initWithImageData(b.data(), static_cast<ssize_t>(b.size())); }
  Image* operator->() { return image; }
};

// Lists the names in dir that end with suffix and are longer than it, so an entry named just
// ".png" is skipped. Matching is case-sensitive, and a directory that cannot be opened gives an
// empty list. The sort fixes an order that readdir does not promise.
std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageDetect, LeadingBytesPickTheFormat) {
  // The PVR v2 case carries its tag at offset 44 of a 52-byte buffer and the v3 case at offset 0.
  // The PKM case is a full 16-byte header.
  Bytes pvr2(52, 0), pvr3(52, 0), pkm = {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 4, 0, 4, 0, 4, 0, 4};
  std::memcpy(&pvr2[44], "PVR!", 4);
  std::memcpy(&pvr3[0], "PVR\3", 4);
  const Bytes pngSig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes png9 = pngSig;
  png9.push_back(0);
  struct Case {
    Bytes bytes;
    Format format;
  } cases[] = {
      {{0xFF, 0xD8, 0, 0, 0, 0, 0}, Format::JPG},
      {{0xFF, 0xD8, 0, 0}, Format::UNKNOWN},
      {pngSig, Format::UNKNOWN},  // a signature alone is not a PNG
      {png9, Format::PNG},
      {{'I', 'I', 42, 0, 0}, Format::TIFF},
      {{'M', 'M', 0, 42, 0}, Format::TIFF},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}, Format::WEBP},
      {pvr2, Format::PVR},
      {pvr3, Format::PVR},
      {pkm, Format::ETC},
      {{'D', 'D', 'S', ' '}, Format::S3TC},
      {{0xAB, 'K', 'T', 'X'}, Format::ATITC},
      {{1, 2, 3, 4, 5, 6}, Format::UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.format)
        << "case of " << c.bytes.size() << " bytes";
  }
}

// Every colour value against every alpha, in each channel: a 256x256 image
// whose row is the alpha and whose column the value (green runs the other
// way, blue on a stride), so a slip between neighbouring channels shows.
TEST(ImagePng, PremultiplyingIsExactForEveryValueAndAlpha) {
  // Row a holds alpha a. Red is v, green is 255 - v and blue is (v * 7) & 255, so each channel
  // meets every value against every alpha.
  Bytes pixels;
  pixels.reserve(256 * 256 * 4);
  for (int a = 0; a < 256; ++a) {
    for (int v = 0; v < 256; ++v) {
      pixels.insert(pixels.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                                   static_cast<unsigned char>((v * 7) & 255), static_cast<unsigned char>(a)});
    }
  }
  ImageHolder image;
  ASSERT_TRUE(image.decode(test::writePng(256, 256, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels)));
  ASSERT_EQ(image->getDataLen(), static_cast<ssize_t>(pixels.size()));
  const unsigned char* out = image->getData();
  int wrong = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // The expected value is (c * (a + 1)) >> 8. For example, 200 at alpha 128 gives 200 * 129 =
    // 25800, and 25800 >> 8 = 100. At alpha 255 the scale is 256 and values pass unchanged; at
    // alpha 0 every channel falls to 0.
    const unsigned scale = pixels[i + 3] + 1u;
    for (size_t c = 0; c < 3; ++c) wrong += out[i + c] != ((pixels[i + c] * scale) >> 8);
    // Alpha itself must be copied untouched. Summing mismatches over all 65536 pixels keeps a
    // failure to a single count.
    wrong += out[i + 3] != pixels[i + 3];
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ImagePng, RgbaIsPremultipliedAndOtherTypesMapToTheirFormats) {
  ImageHolder rgba;
  ASSERT_TRUE(rgba.decode(test::writePng(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128})));
  EXPECT_EQ(rgba->getFileType(), Format::PNG);
  EXPECT_EQ(rgba->getRenderFormat(), PF::RGBA8888);
  EXPECT_TRUE(rgba->hasPremultipliedAlpha());
  // The same rule applies: 200, 100 and 50, each times 129 and shifted right by 8, give 100, 50
  // and 25.
  EXPECT_EQ(Bytes(rgba->getData(), rgba->getData() + 4), (Bytes{100, 50, 25, 128}));

  ImageHolder trns;  // the transparent colour becomes alpha 0, the rest stays opaque
  // The last argument is the tRNS colour (10, 20, 30), which matches only the first pixel.
  ASSERT_TRUE(trns.decode(test::writePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {10, 20, 30})));
  EXPECT_EQ(trns->getRenderFormat(), PF::RGBA8888);
  EXPECT_TRUE(trns->hasPremultipliedAlpha());
  // The matched pixel is zeroed in every channel. The other keeps its colour, because
  // premultiplying by alpha 255 changes nothing.
  EXPECT_EQ(Bytes(trns->getData(), trns->getData() + 8), (Bytes{0, 0, 0, 0, 40, 50, 60, 255}));

  ImageHolder grey16;
  ASSERT_TRUE(grey16.decode(test::writePng(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD})));
  EXPECT_EQ(grey16->getRenderFormat(), PF::I8);
  EXPECT_FALSE(grey16->hasPremultipliedAlpha());
  // A 16-bit sample is reduced to its high byte: 0xABCD reads back as 0xAB.
  EXPECT_EQ(grey16->getData()[0], 0xAB);

  ImageHolder grey2;  // 2-bit values 0..3 expand to 0, 85, 170, 255
  // 0x1B packs the four 2-bit values 0, 1, 2 and 3, from the high bits down, one per pixel.
  ASSERT_TRUE(grey2.decode(test::writePng(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B})));
  EXPECT_EQ(grey2->getRenderFormat(), PF::I8);
  EXPECT_EQ(Bytes(grey2->getData(), grey2->getData() + 4), (Bytes{0, 85, 170, 255}));

  ImageHolder rgb, greyAlpha;
  ASSERT_TRUE(rgb.decode(test::writePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3})));
  EXPECT_EQ(rgb->getRenderFormat(), PF::RGB888);
  ASSERT_TRUE(greyAlpha.decode(test::writePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 9})));
  EXPECT_EQ(greyAlpha->getRenderFormat(), PF::AI88);
  // One grey-and-alpha pixel takes two bytes, so this type is not widened to RGBA.
  EXPECT_EQ(greyAlpha->getDataLen(), 2);
}

TEST(ImagePng, ContainersUnwrapToTheSamePixels) {
  const Bytes png = test::writePng(2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The last four header bytes hold png.size() big-endian with only the low two set, so the
  // fixture PNG must stay under 65536 bytes. The deflated PNG follows the 16-byte header.
  Bytes ccz = {'C', 'C', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(png.size() >> 8),
               static_cast<unsigned char>(png.size())};
  // windowBits 15 gives the zlib stream used as the CCZ body; 15 + 16 in the loop gives a bare
  // gzip stream.
  const Bytes z = test::deflateBytes(png, 15);
  ccz.insert(ccz.end(), z.begin(), z.end());
  // Both wrappings must unwrap to the same pixels and report the inner file type, PNG.
  for (const Bytes& wrapped : {test::deflateBytes(png, 15 + 16), ccz}) {
    ImageHolder image;
    ASSERT_TRUE(image.decode(wrapped));
    EXPECT_EQ(image->getFileType(), Format::PNG);
    EXPECT_EQ(Bytes(image->getData(), image->getData() + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  }
  Bytes truncatedGzip = test::deflateBytes(png, 15 + 16);
  // Half a gzip stream must fail as a whole rather than yield a partial image.
  truncatedGzip.resize(truncatedGzip.size() / 2);
  ImageHolder image;
  EXPECT_FALSE(image.decode(truncatedGzip));
  EXPECT_EQ(image->getData(), nullptr);
}

TEST(ImagePng, BrokenFilesAreRefusedAndLeaveNoData) {
  Bytes png = test::writePng(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 77));
  // Cutting 20 bytes off the end leaves the file incomplete. It must be refused with the data
  // cleared and the length zero.
  Bytes cut(png.begin(), png.begin() + png.size() - 20);
  ImageHolder image;
  EXPECT_FALSE(image.decode(cut));
  EXPECT_EQ(image->getData(), nullptr);
  EXPECT_EQ(image->getDataLen(), 0);
  // A header claiming a side over the cap is refused before anything is allocated.
  Bytes huge = test::writePng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
  // Bytes 16 to 19 are the big-endian IHDR width, following the 8-byte signature and the chunk's
  // length and type fields.
  huge[16] = 0, huge[17] = 1, huge[18] = 0, huge[19] = 0;  // width 65536 (CRC then fails too)
  // The holder is reused, so this is a second failed decode on the same Image.
  EXPECT_FALSE(image.decode(huge));
}

TEST(ImagePng, TheSuiteDecodesAndItsCorruptFilesAreRefused) {
  VANE_REQUIRE_TESTDATA();
  const std::string dir = test::testDataPath("png");
  const auto names = filesIn(dir, ".png");
  // The count check makes a missing or nearly empty directory fail instead of passing with no
  // iterations.
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    ImageHolder image;
    const bool ok = image.decode(test::readFileBytes(dir + "/" + name));
    // Names starting with x are the suite's corrupt files, which must be refused with no data
    // kept.
    if (name[0] == 'x') {
      EXPECT_FALSE(ok) << name;
      EXPECT_EQ(image->getData(), nullptr) << name;
    } else {
      ASSERT_TRUE(ok) << name;
      // Bytes per pixel follow from the render format; any format other than these three counts as
      // one byte, as I8 does.
      const long long bpp = image->getRenderFormat() == PF::RGBA8888 ? 4
                            : image->getRenderFormat() == PF::RGB888 ? 3
                            : image->getRenderFormat() == PF::AI88   ? 2
                                                                      : 1;
      // For example, a 32 x 32 RGBA8888 image must hold 4 * 32 * 32 = 4096 bytes, so rows carry no
      // padding.
      EXPECT_EQ(image->getDataLen(), bpp * image->getWidth() * image->getHeight()) << name;
    }
  }
  ImageHolder interlaced, plain;  // interlacing changes nothing in the pixels
  ASSERT_TRUE(interlaced.decode(test::readFileBytes(dir + "/basi2c08.png")));
  ASSERT_TRUE(plain.decode(test::readFileBytes(dir + "/basn2c08.png")));
  ASSERT_EQ(interlaced->getDataLen(), plain->getDataLen());
  EXPECT_EQ(std::memcmp(interlaced->getData(), plain->getData(), plain->getDataLen()), 0);
}

TEST(ImageJpeg, GreyAndColourFixtures) {
  ImageHolder grey;
  // An 8 x 8 grey JPEG of value 90, written at the helper's default quality of 100.
  ASSERT_TRUE(grey.decode(test::writeJpeg(8, 8, 1, Bytes(64, 90))));
  EXPECT_EQ(grey->getFileType(), Format::JPG);
  EXPECT_EQ(grey->getRenderFormat(), PF::I8);
  EXPECT_EQ(grey->getDataLen(), 64);
  // JPEG is lossy, so the pixel at index 27 (row 3, column 3) may be off by up to 2 levels.
  EXPECT_NEAR(grey->getData()[27], 90, 2);

  Bytes rgb;
  for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 40, 40});
  ImageHolder color;
  ASSERT_TRUE(color.decode(test::writeJpeg(16, 8, 3, rgb)));
  EXPECT_EQ(color->getRenderFormat(), PF::RGB888);
  EXPECT_EQ(color->getWidth(), 16);
  EXPECT_EQ(color->getHeight(), 8);
  EXPECT_FALSE(color->hasPremultipliedAlpha());
  // Colour goes through libjpeg's YCbCr conversion and back, so a wider margin than in the grey
  // case is allowed.
  EXPECT_NEAR(color->getData()[0], 200, 4);
  EXPECT_NEAR(color->getData()[1], 40, 4);

  Bytes broken = test::writeJpeg(16, 8, 3, rgb);
  // Only the first 40 bytes are kept, so decoding must fail and leave the buffer null.
  broken.resize(40);
  ImageHolder cut;
  EXPECT_FALSE(cut.decode(broken));
  EXPECT_EQ(cut->getData(), nullptr);
}

TEST(ImageJpeg, SharedFilesDecodeOrAreRefusedCleanly) {
  VANE_REQUIRE_TESTDATA();
  const std::string dir = test::testDataPath("jpeg");
  struct Case {
    const char* name;
    bool decodes;
    int width, height;
    PF format;
  } cases[] = {
      {"testorig.jpg", true, 227, 149, PF::RGB888},
      {"hopper_gray.jpg", true, 128, 128, PF::I8},
      {"jpg-size-1x1.jpg", true, 1, 1, PF::RGB888},
      {"jpg-progressive.jpg", true, 0, 0, PF::RGB888},
      {"restarts.jpg", true, 0, 0, PF::RGB888},
      {"missing-sos.jpg", false, 0, 0, PF::NONE},
  };
  // Cases expected to fail stop after the result check. A width of 0 means only the format is
  // checked, not the size.
  for (const Case& c : cases) {
    ImageHolder image;
    EXPECT_EQ(image.decode(test::readFileBytes(dir + "/" + c.name)), c.decodes) << c.name;
    if (!c.decodes) continue;
    EXPECT_EQ(image->getRenderFormat(), c.format) << c.name;
    if (c.width) {
      EXPECT_EQ(image->getWidth(), c.width) << c.name;
      EXPECT_EQ(image->getHeight(), c.height) << c.name;
    }
  }
  for (const std::string& name : filesIn(dir, ".jpg")) {  // whatever the rest do, they end cleanly
    ImageHolder image;
    if (!image.decode(test::readFileBytes(dir + "/" + name))) {
      EXPECT_EQ(image->getData(), nullptr) << name;
    }
  }
}

// CMYK (Adobe, inverted) and YCCK files come out as RGB; the expected pixels
// are those of an independent decoder, within the rounding of the two.
TEST(ImageJpeg, CmykAndYcckFilesDecodeToRgb) {
  VANE_REQUIRE_TESTDATA();
  struct Pixel {
    int x, y;
    int r, g, b;
  };
  struct Case {
    const char* name;
    int width, height;
    std::vector<Pixel> pixels;
  } cases[] = {
      {"jpg-cmyk-1.jpg", 32, 32, {{0, 0, 255, 255, 0}, {16, 16, 123, 123, 8}, {31, 31, 0, 0, 255}, {8, 10, 189, 173, 0}}},
      {"pil_sample_cmyk.jpg", 100, 100, {{0, 0, 255, 13, 25}, {50, 50, 1, 4, 5}, {99, 99, 1, 4, 5}, {25, 33, 81, 17, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHolder image;
    ASSERT_TRUE(image.decode(test::readFileBytes(test::testDataPath(std::string("jpeg/") + c.name))));
    ASSERT_EQ(image->getRenderFormat(), PF::RGB888);
    ASSERT_EQ(image->getWidth(), c.width);
    ASSERT_EQ(image->getHeight(), c.height);
    // Pixels are three bytes each with no padding, e.g. 32 * 32 * 3 = 3072 bytes for the first
    // file.
    ASSERT_EQ(image->getDataLen(), static_cast<ssize_t>(c.width) * c.height * 3);
    for (const Pixel& p : c.pixels) {
      // The offset is computed in size_t. For example, (16, 16) in a 32-wide image is (16 * 32 +
      // 16) * 3 = byte 1584.
      const unsigned char* px = image->getData() + (static_cast<size_t>(p.y) * c.width + p.x) * 3;
      EXPECT_NEAR(px[0], p.r, 2) << p.x << "," << p.y;
      EXPECT_NEAR(px[1], p.g, 2) << p.x << "," << p.y;
      EXPECT_NEAR(px[2], p.b, 2) << p.x << "," << p.y;
    }
  }
}

TEST(ImageTiff, WrittenAndSharedFiles) {
  // Four RGB pixels: red, green, blue and a dark grey.
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  const Bytes tiff = test::writeTiffRGB(2, 2, rgb);
  ImageHolder image;
  ASSERT_TRUE(image.decode(tiff));
  EXPECT_EQ(image->getFileType(), Format::TIFF);
  // An RGB TIFF is widened to RGBA with alpha 255 and flagged as premultiplied, which leaves
  // opaque pixels unchanged.
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  EXPECT_TRUE(image->hasPremultipliedAlpha());
  EXPECT_EQ(Bytes(image->getData(), image->getData() + 16),
            (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}));

  // Strip data cut off: the raster cannot be read, and that is a failure.
  Bytes cut(tiff.begin(), tiff.begin() + 12);
  ImageHolder truncated;
  EXPECT_FALSE(truncated.decode(cut));
  EXPECT_EQ(truncated->getData(), nullptr);

  VANE_REQUIRE_TESTDATA();
  const std::string dir = test::testDataPath("tiff");
  // Grey, palette, 16-bit, compressed and multi-page files must all come out at four bytes per
  // pixel.
  for (const char* name : {"rgb-3c-8b.tiff", "hopper_lzw.tif", "minisblack-1c-8b.tiff", "palette-1c-8b.tiff",
                           "16bit.MM.deflate.tif", "multipage.tiff"}) {
    ImageHolder shared;
    EXPECT_TRUE(shared.decode(test::readFileBytes(dir + "/" + name))) << name;
    EXPECT_EQ(shared->getDataLen(), 4LL * shared->getWidth() * shared->getHeight()) << name;
  }
  // The rest of the directory only has to end cleanly: either success, or a refusal that leaves no
  // data.
  for (const char* ext : {".tif", ".tiff"}) {
    for (const std::string& name : filesIn(dir, ext)) {
      ImageHolder shared;
      if (!shared.decode(test::readFileBytes(dir + "/" + name))) {
        EXPECT_EQ(shared->getData(), nullptr) << name;
      }
    }
  }
}

TEST(ImageWebp, LosslessRoundTripAndSharedFiles) {
  // Six pixels in 3 x 2. The third is fully transparent, and the fourth to sixth have partial
  // alpha.
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 50, 60, 70, 80, 90, 100, 110, 120};
  ImageHolder image;
  ASSERT_TRUE(image.decode(test::writeWebpLossless(3, 2, rgba)));
  EXPECT_EQ(image->getFileType(), Format::WEBP);
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  // Unlike the PNG and TIFF decodes, WebP pixels keep straight alpha, which is why they can be
  // compared with the input byte for byte.
  EXPECT_FALSE(image->hasPremultipliedAlpha());
  ASSERT_EQ(image->getDataLen(), 24);
  // Lossless keeps every visible pixel; fully transparent ones may lose their colour.
  for (int i = 0; i < 6; ++i) {
    if (rgba[i * 4 + 3] == 0) continue;
    EXPECT_EQ(Bytes(image->getData() + i * 4, image->getData() + i * 4 + 4), Bytes(&rgba[i * 4], &rgba[i * 4 + 4]));
  }
  Bytes cut = test::writeWebpLossless(3, 2, rgba);
  // Removing the last 6 bytes must make the decode fail.
  cut.resize(cut.size() - 6);
  ImageHolder truncated;
  EXPECT_FALSE(truncated.decode(cut));

  VANE_REQUIRE_TESTDATA();
  const std::string dir = test::testDataPath("webp");
  const auto names = filesIn(dir, ".webp");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    // The animated file is refused (the library decodes still images only).
    ImageHolder shared;
    EXPECT_EQ(shared.decode(test::readFileBytes(dir + "/" + name)), name != "rgbrgb.webp") << name;
  }
}

TEST(ImageRaw, CopiesRgbaAndRefusesShortOrEmptyInput) {
  // A 2 x 3 RGBA image at 8 bits needs exactly 2 * 3 * 4 = 24 bytes.
  const Bytes pixels(2 * 3 * 4, 7);
  ImageHolder image;
  ASSERT_TRUE(image->initWithRawData(pixels.data(), 24, 2, 3, 8, true));
  EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
  EXPECT_EQ(image->getDataLen(), 24);
  EXPECT_TRUE(image->hasPremultipliedAlpha());
  // One byte short, zero width, null data and zero length are each refused.
  EXPECT_FALSE(image->initWithRawData(pixels.data(), 23, 2, 3, 8));
  EXPECT_FALSE(image->initWithRawData(pixels.data(), 24, 0, 3, 8));
  EXPECT_FALSE(image->initWithImageData(nullptr, 10));
  EXPECT_FALSE(image->initWithImageData(pixels.data(), 0));
}

TEST(ImageFile, ReadsFromAFullPathAndRefusesMissingFiles) {
  VANE_REQUIRE_TESTDATA();
  ImageHolder image;
  // Reads from a full path and must report that same path through getFilePath.
  ASSERT_TRUE(image->initWithImageFileThreadSafe(test::testDataPath("png/basn6a08.png")));
  EXPECT_EQ(image->getWidth(), 32);
  EXPECT_EQ(image->getFilePath(), test::testDataPath("png/basn6a08.png"));
  EXPECT_FALSE(image->initWithImageFileThreadSafe(test::testDataPath("png/no-such-file.png")));
}

}  // namespace
}  // namespace vane
