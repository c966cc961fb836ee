// Text drawn by the device into RGBA bitmaps: sizes from the measured text,
// the box and the stroke; placement by alignment; fonts by name or file;
// refusals before anything is allocated or rendered.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/platform/host/TextRasterizer.h"
#include "engine/rendering/Device.h"
#include "support/FrameDriver.h"
#include "support/TestData.h"

namespace vane {
namespace {

struct Ink {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  bool any() const { return right >= 0; }
};

struct Bitmap {
  Data data;
  int width = -1;
  int height = -1;
  bool premultiplied = false;

  uint8_t at(int x, int y, int channel) const { return data.getBytes()[(y * width + x) * 4 + channel]; }
  Ink ink() const {
    Ink ink;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y, 3) > 0) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
  }
};

FontDefinition font(int size = 20) {
  FontDefinition definition;
  definition.fontName = "sans-serif";
  definition.fontSize = size;
  definition.fontFillColor = Color3B(255, 0, 0);
  return definition;
}

Bitmap render(const char* text, const FontDefinition& definition, int alignment = 0x11) {
  Bitmap b;
  b.data = Device::getTextureDataForText(text, definition, alignment, b.width, b.height, b.premultiplied);
  return b;
}

void measured(const std::string& text, const FontDefinition& d, int* w, int* h) {
  std::string error;
  double width = 0, height = 0;
  ASSERT_TRUE(host::TextRasterizer::shared()->measure(text, host::TextFont{d.fontName, float(d.fontSize)}, 0, 0,
                                                       &width, &height, &error))
      << error;
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
}

TEST(DeviceText, UnboxedTextIsExactlyItsMeasuredSizeInPremultipliedFill) {
  const Bitmap b = render("Hello", font());
  ASSERT_FALSE(b.data.isNull());
  int w = 0, h = 0;
  measured("Hello", font(), &w, &h);
  EXPECT_EQ(b.width, w);
  EXPECT_EQ(b.height, h);
  EXPECT_GT(w, 30);
  EXPECT_TRUE(b.premultiplied);
  EXPECT_EQ(b.data.getSize(), int64_t(w) * h * 4);
  bool solid = false;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      EXPECT_EQ(b.at(x, y, 1), 0);
      EXPECT_LE(b.at(x, y, 0), b.at(x, y, 3));
      solid = solid || b.at(x, y, 3) == 255;
    }
  EXPECT_TRUE(solid);
}

TEST(DeviceText, BoxAlignmentsPlaceTheText) {
  FontDefinition d = font();
  int w = 0, h = 0;
  measured("Hi", d, &w, &h);
  d.dimensions = Size(200, 100);
  struct Case {
    int code;
    int startY;  // where the text's line box starts
    const char* horizontal;
  };
  const int free = 100 - h;
  const Case cases[] = {
      {0x11, 0, "left"},          {0x13, 0, "centre"},          {0x12, 0, "right"},
      {0x31, free / 2, "left"},   {0x33, free / 2, "centre"},   {0x32, free / 2, "right"},
      {0x21, free, "left"},       {0x23, free, "centre"},       {0x22, free, "right"},
  };
  for (const Case& c : cases) {
    const Bitmap b = render("Hi", d, c.code);
    ASSERT_EQ(b.width, 200) << c.code;
    ASSERT_EQ(b.height, 100) << c.code;
    const Ink ink = b.ink();
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.top, c.startY) << std::hex << c.code;
    EXPECT_LT(ink.bottom, c.startY + h) << std::hex << c.code;
    const int middle = (ink.left + ink.right) / 2;
    const std::string horizontal = c.horizontal;
    if (horizontal == "left") {
      EXPECT_LT(ink.left, 5) << std::hex << c.code;
    } else if (horizontal == "right") {
      EXPECT_GT(ink.right, 194) << std::hex << c.code;
    } else {
      EXPECT_NEAR(middle, 100, 4) << std::hex << c.code;
    }
  }
}

TEST(DeviceText, StrokeWidensByItsRoundedUpMarginAndShowsItsColour) {
  FontDefinition plain = font();
  FontDefinition stroked = font();
  stroked.stroke.strokeEnabled = true;
  stroked.stroke.strokeSize = 1.5f;
  stroked.stroke.strokeColor = Color3B(0, 0, 255);
  const Bitmap a = render("Ho", plain);
  const Bitmap b = render("Ho", stroked, 0x11);
  EXPECT_EQ(b.width, a.width + 4);
  EXPECT_EQ(b.height, a.height + 4);
  // The outline of the outer letters lies inside the bitmap, not cut off.
  const Ink ink = b.ink();
  EXPECT_GT(ink.left, 0);
  EXPECT_LT(ink.right, b.width - 1);
  bool blue = false, red = false;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      blue = blue || b.at(x, y, 2) > 128;
      red = red || b.at(x, y, 0) > 128;
    }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(red);
}

TEST(DeviceText, FontsByNameOrFileAndWrappedLines) {
  std::string byName, byPath, error;
  host::TextRasterizer* r = host::TextRasterizer::shared();
  ASSERT_TRUE(r->resolve(host::TextFont{"DejaVu Sans", 12}, &byName, &error)) << error;
  ASSERT_TRUE(r->resolve(host::TextFont{"fonts/DejaVu Sans.ttf", 12}, &byPath, &error)) << error;
  EXPECT_EQ(byPath, byName);
  std::string direct;
  ASSERT_TRUE(r->resolve(host::TextFont{byName, 12}, &direct, &error));
  EXPECT_EQ(direct, byName);  // an existing file is used as it is

  FontDefinition d = font();
  const Bitmap one = render("word", d);
  d.dimensions = Size(60, 0);
  const Bitmap wrapped = render("word word word word", d);
  EXPECT_EQ(wrapped.width, 60);
  EXPECT_GE(wrapped.height, 3 * one.height);
}

TEST(DeviceText, RefusesWithoutTouchingTheOutputs) {
  FontDefinition huge = font();
  huge.dimensions = Size(40000, 10);
  FontDefinition empty = font();
  for (const auto& [text, definition] : {std::pair<const char*, FontDefinition>{nullptr, font()},
                                         {"wide", huge},
                                         {"\n", empty}}) {
    Bitmap b;
    b.data = Device::getTextureDataForText(text, definition, 0x11, b.width, b.height, b.premultiplied);
    EXPECT_TRUE(b.data.isNull());
    EXPECT_EQ(b.width, -1);
    EXPECT_EQ(b.height, -1);
    EXPECT_FALSE(b.premultiplied);
  }
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// huge_glyph.ttf (tools/make_tiny_font.py --huge): 16 units to the em, an A
// of about 25000 x 18000 units and a V of 500 x 700, each advancing 600. At 16
// pixels the A's bitmap would be as many pixels (hundreds of megabytes); the
// text's own bitmap is about 600 x 1000. The A is refused from its measured
// size before it is rendered, with one log line; the V, which fits, is drawn.
TEST(DeviceText, AGlyphFarLargerThanTheBitmapIsRefusedBeforeItIsRendered) {
  FontDefinition d = font(16);
  d.fontName = test::sourceDir() + "/fuzz/corpus/truetype/huge_glyph.ttf";
  int w = 0, h = 0;
  measured("A", d, &w, &h);
  EXPECT_EQ(w, 600) << "the refused glyph advances as any other";

  FontDefinition stroked = d;
  stroked.stroke.strokeEnabled = true;
  stroked.stroke.strokeSize = 2;
  FontDefinition boxed = d;
  boxed.dimensions = Size(700, 1200);
  struct Case {
    const char* text;
    FontDefinition definition;
    bool drawn;
  };
  const long peakBefore = peakResidentKilobytes();
  for (const Case& c : {Case{"A", d, false}, Case{"VA", d, false}, Case{"A", stroked, false},
                        Case{"A", boxed, false}, Case{"V", d, true}, Case{"V", stroked, true}}) {
    const std::string name = std::string(c.text) + (c.definition.stroke.strokeEnabled ? " stroked" : "") +
                             (c.definition.dimensions.width > 0 ? " boxed" : "");
    testing::internal::CaptureStdout();
    const Bitmap b = render(c.text, c.definition);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.drawn) {
      ASSERT_FALSE(b.data.isNull()) << name;
      EXPECT_TRUE(b.ink().any()) << name;
      EXPECT_EQ(out, "") << name;
      continue;
    }
    EXPECT_TRUE(b.data.isNull()) << name;
    EXPECT_EQ(b.width, -1) << name;
    EXPECT_EQ(b.height, -1) << name;
    std::istringstream lines(out);
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) logged.push_back(line);
    ASSERT_EQ(logged.size(), 1u) << name << ": " << out;
    EXPECT_NE(logged[0].find("huge_glyph.ttf is "), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("bitmap can hold"), std::string::npos) << logged[0];
  }
  EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024) << "rendering the A whole takes about 500 MB";
}

// Processor seconds of this thread.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// wide_advance.ttf (tools/make_tiny_font.py --wide): 16 units to the em,
// small glyphs, every advance 32000 units and the ascender 32000. At 16
// pixels one letter asks for a bitmap of about 32000 x 32700 pixels (4 GB),
// each side within the 16-bit limit; at 100 pixels far more. No texture can
// be that large: the bitmap is refused from its size, with one line, before
// anything is allocated, in the processor time a letter of a font that fits
// takes. The limit is the GL's own largest texture.
TEST(DeviceText, ABitmapLargerThanTheLargestTextureIsRefused) {
  test::FrameDriver driver;  // a GL context, whose largest texture is known
  const int largest = std::min(32767, Configuration::getInstance()->getMaxTextureSize());
  ASSERT_GT(largest, 0);

  FontDefinition fitting = font(16);
  fitting.fontName = test::sourceDir() + "/fuzz/corpus/truetype/tiny.ttf";
  double start = cpuSeconds();
  const Bitmap drawn = render("A", fitting);
  const double fittingSeconds = cpuSeconds() - start;
  ASSERT_FALSE(drawn.data.isNull());

  FontDefinition wide = fitting;
  wide.fontName = test::sourceDir() + "/fuzz/corpus/truetype/wide_advance.ttf";
  FontDefinition wideLarge = wide;
  wideLarge.fontSize = 100;
  FontDefinition pastTheTexture = font();
  pastTheTexture.dimensions = Size(static_cast<float>(largest + 1), 10);
  struct Case {
    const char* name;
    const char* text;
    FontDefinition definition;
  };
  const long peakBefore = peakResidentKilobytes();
  for (const Case& c : {Case{"wide font at 16 px", "A", wide}, Case{"wide font at 100 px", "A", wideLarge},
                        Case{"wide font, two letters", "AV", wide},
                        Case{"a box one pixel wider than a texture", "box", pastTheTexture}}) {
    testing::internal::CaptureStdout();
    start = cpuSeconds();
    const Bitmap b = render(c.text, c.definition);
    const double seconds = cpuSeconds() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.data.isNull()) << c.name << ": " << b.width << " x " << b.height;
    EXPECT_EQ(b.width, -1) << c.name;
    EXPECT_EQ(b.height, -1) << c.name;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
    EXPECT_NE(out.find("larger than the largest texture"), std::string::npos) << c.name << ": " << out;
    EXPECT_LT(seconds, 10 * fittingSeconds + 0.5) << c.name << ": a letter that fits took " << fittingSeconds << " s";
  }
  EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024);

  // A box as wide as a texture is drawn.
  FontDefinition atTheTexture = font();
  atTheTexture.dimensions = Size(static_cast<float>(largest), 10);
  const Bitmap widest = render("box", atTheTexture);
  ASSERT_FALSE(widest.data.isNull());
  EXPECT_EQ(widest.width, largest);
}

// A label of 28,500 lines at the largest sizes the font library takes (and
// past them: it caps the size) measures past any int: measured in doubles,
// it is refused from its size with the one line.
TEST(DeviceText, ATextTallerThanAnyIntIsRefusedFromItsSize) {
  test::FrameDriver driver;
  std::string lines;
  for (int i = 0; i < 28500; ++i) lines += "i\n";
  for (int size : {65535, 70000}) {
    SCOPED_TRACE(size);
    testing::internal::CaptureStdout();
    const Bitmap b = render(lines.c_str(), font(size));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.data.isNull()) << b.width << " x " << b.height;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("larger than the largest texture"), std::string::npos) << out;
  }
}

// A caller's box or outline far beyond any texture is refused from the
// numbers, with one line, before they become pixel counts.
TEST(DeviceText, CallersBoxesAndOutlinesBeyondAnyTextureAreRefused) {
  struct Case {
    float width, height, stroke;
  } cases[] = {{1e10f, 0, 0}, {0, 1e10f, 0}, {INFINITY, 10, 0}, {10, INFINITY, 0}, {0, 0, 1e10f}, {0, 0, INFINITY}};
  for (const Case& c : cases) {
    FontDefinition definition = font();
    definition.dimensions = Size(c.width, c.height);
    definition.stroke.strokeEnabled = c.stroke != 0;
    definition.stroke.strokeSize = c.stroke;
    testing::internal::CaptureStdout();
    const Bitmap b = render("box", definition);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.data.isNull()) << c.width << " x " << c.height << ", " << c.stroke;
    EXPECT_EQ(b.width, -1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("larger than the largest texture"), std::string::npos) << out;
  }
  // A box that is not a number is no box: the text is drawn at its own size.
  FontDefinition unboxed = font();
  unboxed.dimensions = Size(NAN, NAN);
  const Bitmap b = render("box", unboxed);
  int w = 0, h = 0;
  measured("box", unboxed, &w, &h);
  EXPECT_EQ(b.width, w);
  EXPECT_EQ(b.height, h);
}

}  // namespace
}  // namespace vane
