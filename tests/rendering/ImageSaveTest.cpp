// Saving images to PNG and JPEG files and reading them back.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/host/ImageEncoder.h"
#include "engine/rendering/Image.h"
#include "support/PngFile.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::PngPixels;
using test::ScratchDir;
using PF = Texture2D::PixelFormat;

// Holds an image for the scope of a test.
struct Held {
  Image* image = new Image();
  ~Held() { image->release(); }
  Image* operator->() const { return image; }
};

// An RGBA image of width x height whose pixel (x, y) (y from the top) is paint(x, y).
template <typename Paint>
void makeRaw(Image* image, int width, int height, bool premultiplied, Paint paint) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> p = paint(x, y);
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  }
  ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, premultiplied));
}

std::array<uint8_t, 4> gradient(int x, int y) {
  return {{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), static_cast<uint8_t>(255 - x * 8), 255}};
}

// The colour type byte of a PNG's header: 2 RGB, 6 RGBA.
int pngColourType(const std::string& path) {
  const std::string bytes = test::slurp(path);
  return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

bool startsWith(const std::string& bytes, const std::string& magic) { return bytes.compare(0, magic.size(), magic) == 0; }

const std::string kPngMagic("\x89PNG", 4);
const std::string kJpegMagic("\xFF\xD8\xFF", 3);

TEST(ImageSave, PngRoundTripsThroughTheEngineDecoder) {
  ScratchDir dir;
  Held source;
  makeRaw(source.image, 16, 8, false, gradient);
  const std::string path = dir.at("round.png");
  ASSERT_TRUE(source->saveToFile(path, false));

  Held back;
  ASSERT_TRUE(back->initWithImageFile(path));
  ASSERT_EQ(back->getWidth(), 16);
  ASSERT_EQ(back->getHeight(), 8);
  ASSERT_EQ(back->getDataLen(), source->getDataLen());
  EXPECT_EQ(std::memcmp(back->getData(), source->getData(), static_cast<size_t>(back->getDataLen())), 0);
}

// The alpha channel is kept only for PNG without toRGB; premultiplied colours
// go back to straight ones, straight ones stay as they are.
TEST(ImageSave, AlphaIsKeptOrDroppedAndPremultipliedColoursAreStraightened) {
  struct Case {
    const char* label;
    bool premultiplied;
    bool toRGB;
    std::array<uint8_t, 4> stored;
    int colourType;
    std::array<uint8_t, 4> read;
  };
  const Case cases[] = {
      {"premultiplied", true, false, {{128, 0, 0, 128}}, 6, {{255, 0, 0, 128}}},
      {"premultiplied, half", true, false, {{64, 32, 10, 128}}, 6, {{128, 64, 20, 128}}},
      {"fully transparent", true, false, {{0, 0, 0, 0}}, 6, {{0, 0, 0, 0}}},
      {"straight", false, false, {{128, 0, 0, 128}}, 6, {{128, 0, 0, 128}}},
      {"to RGB", true, true, {{128, 0, 0, 128}}, 2, {{128, 0, 0, 255}}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Held image;
    makeRaw(image.image, 2, 2, c.premultiplied, [&](int, int) { return c.stored; });
    const std::string path = dir.at("alpha.png");
    ASSERT_TRUE(image->saveToFile(path, c.toRGB));
    EXPECT_EQ(pngColourType(path), c.colourType);
    PngPixels read;
    ASSERT_TRUE(test::readPng(path, &read));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(read.at(1, 1)[k], c.read[k]) << "channel " << k;
  }
}

TEST(ImageSave, JpegDecodesWithinASmallErrorAndHasNoAlpha) {
  ScratchDir dir;
  Held source;
  makeRaw(source.image, 32, 16, false, [](int x, int y) {
    return std::array<uint8_t, 4>{{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 16), 200, 77}};
  });
  const std::string path = dir.at("photo.jpg");
  ASSERT_TRUE(source->saveToFile(path, false));  // JPEG drops alpha whatever is asked
  EXPECT_TRUE(startsWith(test::slurp(path), kJpegMagic));

  Held back;
  ASSERT_TRUE(back->initWithImageFile(path));
  ASSERT_EQ(back->getRenderFormat(), PF::RGB888);
  ASSERT_EQ(back->getWidth(), 32);
  ASSERT_EQ(back->getHeight(), 16);
  int worst = 0;
  long total = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* want = source->getData() + (y * 32 + x) * 4;
      const uint8_t* got = back->getData() + (y * 32 + x) * 3;
      for (int k = 0; k < 3; ++k) {
        const int error = std::abs(int(got[k]) - int(want[k]));
        worst = std::max(worst, error);
        total += error;
      }
    }
  }
  EXPECT_LE(worst, 10);
  EXPECT_LE(total / (32.0 * 16 * 3), 2.0);
}

// PNG when the lower-cased path holds ".png" anywhere, a folder's name
// included; JPEG for every other path, a name without an extension too. The
// file written is told by its leading bytes.
TEST(ImageSave, APathHoldingDotPngWritesPngAndAnyOtherJpeg) {
  struct Case {
    const char* name;
    bool saved;
    const std::string* magic;
  };
  const Case cases[] = {
      {"a.PNG", true, &kPngMagic},
      {"x.png/shot", true, &kPngMagic},  // x.png is a folder
      {"shot", true, &kJpegMagic},
      {"a.jpg", true, &kJpegMagic},
      {"Mixed.JpG", true, &kJpegMagic},
      {"in.Png.folder/shot.jpg", true, &kPngMagic},
      {"shot.png.bak", true, &kPngMagic},
      {"picture.bmp", true, &kJpegMagic},
      {"dot.png/", false, nullptr},  // no file name: nothing written, and said so
  };
  ScratchDir dir;
  dir.mkdir("x.png");
  dir.mkdir("in.Png.folder");
  Held image;
  makeRaw(image.image, 4, 4, false, gradient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.at(c.name);
    EXPECT_EQ(image->saveToFile(path), c.saved);
    if (c.saved) {
      EXPECT_TRUE(startsWith(test::slurp(path), *c.magic));
    } else {
      EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
  }
}

// Grey, grey with alpha and RGB images are widened; nothing is read past
// their smaller pixel buffers.
TEST(ImageSave, NarrowFormatsAreWidenedToRGBA) {
  struct Case {
    const char* label;
    png_uint_32 pngFormat;
    std::vector<uint8_t> pixel;  // one pixel in that format
    PF decodedAs;
    std::array<uint8_t, 4> read;
  };
  const Case cases[] = {
      {"grey", PNG_FORMAT_GRAY, {90}, PF::I8, {{90, 90, 90, 255}}},
      {"grey and alpha", PNG_FORMAT_GA, {90, 200}, PF::AI88, {{90, 90, 90, 200}}},
      {"RGB", PNG_FORMAT_RGB, {10, 20, 30}, PF::RGB888, {{10, 20, 30, 255}}},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A 3 x 3 picture of that one pixel, written by libpng itself.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 9; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    png_image desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = PNG_IMAGE_VERSION;
    desc.width = 3;
    desc.height = 3;
    desc.format = c.pngFormat;
    const std::string source = dir.at("source.png");
    ASSERT_TRUE(png_image_write_to_file(&desc, source.c_str(), 0, pixels.data(), 0, nullptr));

    Held image;
    ASSERT_TRUE(image->initWithImageFile(source));
    ASSERT_EQ(image->getRenderFormat(), c.decodedAs);
    const std::string saved = dir.at("saved.png");
    ASSERT_TRUE(image->saveToFile(saved, false));
    PngPixels read;
    ASSERT_TRUE(test::readPng(saved, &read));
    ASSERT_EQ(read.width, 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(read.at(2, 2)[k], c.read[k]) << "channel " << k;
  }
}

TEST(ImageSave, FailuresAreReportedAndLeaveTheOldFileAlone) {
  ScratchDir dir;
  Held image;
  makeRaw(image.image, 4, 4, false, gradient);

  Held empty;
  EXPECT_FALSE(empty->saveToFile(dir.at("empty.png")));
  EXPECT_FALSE(image->saveToFile(dir.at("no/such/folder/x.png")));

  // A folder stands where the file would go: the rename fails, the folder
  // stays, and no temporary file is left behind.
  const std::string blocked = dir.mkdir("blocked.png");
  EXPECT_FALSE(image->saveToFile(blocked));
  EXPECT_TRUE(std::filesystem::is_directory(blocked));

  // An existing file is replaced whole by a successful save.
  const std::string kept = dir.write("kept.png", "old bytes");
  ASSERT_TRUE(image->saveToFile(kept));
  EXPECT_TRUE(startsWith(test::slurp(kept), kPngMagic));

  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2) << "only blocked.png and kept.png";
}

TEST(ImageEncoder, RefusesWhatItCannotEncode) {
  const uint8_t pixels[16] = {};
  std::string out;
  std::string error;
  using F = host::ImageEncoder::FileFormat;
  EXPECT_FALSE(host::ImageEncoder::encode(F::JPEG, 2, 2, 4, pixels, &out, &error));
  EXPECT_FALSE(host::ImageEncoder::encode(F::PNG, 2, 2, 2, pixels, &out, &error));
  EXPECT_FALSE(host::ImageEncoder::encode(F::JPEG, 1, 1, 3, pixels, &out, &error, 0));
  EXPECT_FALSE(host::ImageEncoder::encode(F::PNG, 1 << 20, 1, 4, pixels, &out, &error));
  EXPECT_TRUE(host::ImageEncoder::encode(F::JPEG, 1, 1, 3, pixels, &out, &error)) << error;
  EXPECT_TRUE(startsWith(out, kJpegMagic));
}

}  // namespace
}  // namespace vane
