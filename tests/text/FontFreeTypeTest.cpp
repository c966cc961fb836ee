// TrueType fonts through FreeType with Debian's DejaVu faces: glyph metrics,
// kerning, outlines, shared file bytes, refusals, distance fields, the
// registry's TrueType atlases and TrueType labels drawn with their effects.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/rendering/TextureAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/text/DistanceFieldTransform.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "support/FrameDriver.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct FontDeleter {
  void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, FontDeleter>;

FontPtr makeFont(const std::string& file, int size, int outline = 0, bool distanceField = false) {
  return FontPtr(FontFreeType::create(file, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline));
}

class FontFreeTypeTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.reset(new test::FrameDriver(1.0f / 60, 90, 160)); }
  void TearDown() override {
    driver.reset();
    EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
    EXPECT_EQ(FontFreeType::liveFontCount(), 0);
  }
  test::RGBA pixel(int x, int y) {
    const std::vector<uint8_t> frame = driver->surface()->lastFrame();
    const size_t at = (static_cast<size_t>(159 - y) * 90 + x) * 4;
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
  }
  std::unique_ptr<test::FrameDriver> driver;
};

TEST_F(FontFreeTypeTest, GlyphMetricsOfPresentBlankAndMissingCharacters) {
  FontPtr font = makeFont(kSans, 24);
  ASSERT_TRUE(font);
  EXPECT_GE(font->getFontMaxHeight(), 24);
  EXPECT_GT(font->getFontAscender(), 15);
  EXPECT_LT(font->getFontAscender(), font->getFontMaxHeight());

  int width = 0, height = 0, advance = 0;
  Rect rect;
  const unsigned char* bitmap = font->getGlyphBitmap(u'H', width, height, rect, advance);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(width, static_cast<int>(rect.size.width));
  EXPECT_EQ(height, static_cast<int>(rect.size.height));
  EXPECT_NEAR(height, 17, 2) << "a capital is about 0.73 em tall";
  EXPECT_LT(rect.origin.y, 0) << "the top lies above the baseline";
  EXPECT_GT(advance, width);
  int covered = 0;
  for (int i = 0; i < width * height; ++i) covered += bitmap[i] > 128;
  EXPECT_GT(covered, width * height / 4);

  struct Case {
    char16_t code;
    bool advances;
  };
  for (const Case& c : {Case{u' ', true}, Case{u'\uE000', false}}) {
    EXPECT_EQ(font->getGlyphBitmap(c.code, width, height, rect, advance), nullptr) << int(c.code);
    EXPECT_EQ(advance > 0, c.advances) << int(c.code);
  }
}

TEST_F(FontFreeTypeTest, KerningLandsOnTheSecondLetter) {
  FontPtr sans = makeFont(kSans, 48);
  FontPtr mono = makeFont(kMono, 48);
  ASSERT_TRUE(sans && mono);
  int letters = 0;
  std::unique_ptr<int[]> pair(sans->getHorizontalKerning(u"AV", letters));
  ASSERT_EQ(letters, 2);
  EXPECT_EQ(pair[0], 0);
  EXPECT_LT(pair[1], 0) << "A and V move together";
  // The seed font of the fuzz target holds one pair, A V = -120 units of
  // 1000: -6 pixels at 50 pixels to the em.
  FontPtr tiny = makeFont(test::sourceDir() + "/fuzz/corpus/truetype/tiny.ttf", 50);
  ASSERT_TRUE(tiny);
  std::unique_ptr<int[]> known(tiny->getHorizontalKerning(u"AVA", letters));
  EXPECT_EQ(known[1], -6);
  EXPECT_EQ(known[2], 0) << "V A is no pair";
  int width = 0, height = 0, advance = 0;
  Rect rect;
  ASSERT_NE(tiny->getGlyphBitmap(u'A', width, height, rect, advance), nullptr);
  EXPECT_EQ(advance, 30);
  EXPECT_EQ(width, 20) << "the square is 400 units wide";
  EXPECT_EQ(height, 35);
  std::unique_ptr<int[]> none(mono->getHorizontalKerning(u"AV", letters));
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(none[1], 0);
  EXPECT_EQ(sans->getHorizontalKerning(u"", letters), nullptr);
  EXPECT_EQ(letters, 0);
}

TEST_F(FontFreeTypeTest, OutlinedGlyphsCarryBorderAndFill) {
  FontPtr plain = makeFont(kSans, 24);
  FontPtr outlined = makeFont(kSans, 24, 2);
  ASSERT_TRUE(plain && outlined);
  EXPECT_EQ(outlined->getOutlineSize(), 2);
  int pw = 0, ph = 0, padvance = 0, ow = 0, oh = 0, oadvance = 0;
  Rect prect, orect;
  const unsigned char* fill = plain->getGlyphBitmap(u'O', pw, ph, prect, padvance);
  ASSERT_NE(fill, nullptr);
  const unsigned char* both = outlined->getGlyphBitmap(u'O', ow, oh, orect, oadvance);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(oadvance, padvance + 4) << "twice the outline width";
  EXPECT_GE(ow, pw + 3);
  EXPECT_GE(oh, ph + 3);
  // Two bytes a pixel: border coverage, then fill coverage. The first column
  // is border only; the middle of the ring's left stroke is fill.
  const int midRow = oh / 2;
  int borderOnly = 0, filled = 0;
  for (int x = 0; x < ow; ++x) {
    const unsigned char border = both[(midRow * ow + x) * 2];
    const unsigned char inner = both[(midRow * ow + x) * 2 + 1];
    borderOnly += border > 200 && inner == 0;
    filled += inner > 200;
  }
  EXPECT_GT(borderOnly, 0);
  EXPECT_GT(filled, 0);

  // A space draws nothing, but its outline widens it like any other glyph,
  // and the atlas keeps it as a valid blank letter.
  EXPECT_EQ(plain->getGlyphBitmap(u' ', pw, ph, prect, padvance), nullptr);
  EXPECT_EQ(outlined->getGlyphBitmap(u' ', ow, oh, orect, oadvance), nullptr);
  EXPECT_EQ(padvance, 8);
  EXPECT_EQ(oadvance, 12) << "twice the outline width";
  outlined->retain();
  FontAtlas* atlas = outlined->createFontAtlas();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"a b"));
  FontLetterDefinition space;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u' ', space));
  EXPECT_TRUE(space.validDefinition);
  EXPECT_EQ(space.xAdvance, 12);
  atlas->release();
}

// A face of bitmaps only (one 8 x 16 grey 'A', advance 9, at 16 pixels):
// its glyphs have no outline to stroke.
std::string writeBitmapOnlyFace(const test::ScratchDir& dir) {
  std::string bdf =
      "STARTFONT 2.2\n"
      "FONT -vane-test-medium-r-normal--16-160-75-75-c-90-iso10646-1\n"
      "SIZE 16 75 75 8\n"
      "FONTBOUNDINGBOX 8 16 0 -4\n"
      "STARTPROPERTIES 5\n"
      "PIXEL_SIZE 16\n"
      "FONT_ASCENT 12\n"
      "FONT_DESCENT 4\n"
      "CHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\n"
      "CHARS 1\n"
      "STARTCHAR A\n"
      "ENCODING 65\n"
      "SWIDTH 540 0\n"
      "DWIDTH 9 0\n"
      "BBX 8 16 0 -4\n"
      "BITMAP\n";
  for (int row = 0; row < 16; ++row) bdf += "FF80FF80FF80FF80\n";
  bdf += "ENDCHAR\nENDFONT\n";
  return dir.write("bitmaps.bdf", bdf);
}

// Stroking fails for a reason other than size when the glyph has no outline
// (a face of bitmaps only): the glyph has no image but keeps its advance, so
// the atlas keeps it as a blank letter that still moves the pen.
TEST_F(FontFreeTypeTest, GlyphWithoutAnOutlineToStrokeKeepsItsAdvance) {
  test::ScratchDir dir;
  const std::string path = writeBitmapOnlyFace(dir);
  FontPtr plain = makeFont(path, 16);
  FontPtr outlined = makeFont(path, 16, 1);
  ASSERT_TRUE(plain && outlined);
  int w = 0, h = 0, advance = 0;
  Rect rect;
  ASSERT_NE(plain->getGlyphBitmap(u'A', w, h, rect, advance), nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(advance, 9);
  advance = -1;
  EXPECT_EQ(outlined->getGlyphBitmap(u'A', w, h, rect, advance), nullptr);
  EXPECT_EQ(advance, 9);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  outlined->retain();
  FontAtlas* atlas = outlined->createFontAtlas();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"A"));
  FontLetterDefinition a;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', a));
  EXPECT_TRUE(a.validDefinition);
  EXPECT_EQ(a.xAdvance, 9);
  atlas->release();
}

TEST_F(FontFreeTypeTest, FileBytesAreSharedAndRefusalsLeaveNothing) {
  {
    FontPtr first = makeFont(kSans, 12);
    FontPtr second = makeFont(kSans, 30);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(FontFreeType::isFontDataCached(kSans));
    EXPECT_FALSE(FontFreeType::shutdownFreeType()) << "fonts still use the library";
    first.reset();
    EXPECT_TRUE(FontFreeType::isFontDataCached(kSans));
  }
  EXPECT_FALSE(FontFreeType::isFontDataCached(kSans));

  test::ScratchDir dir;
  const std::string junk = dir.write("junk.ttf", "this is not a font at all");
  for (const std::string& file : {dir.at("missing.ttf"), junk, std::string()}) {
    EXPECT_FALSE(makeFont(file, 12)) << file;
    EXPECT_FALSE(FontFreeType::isFontDataCached(file)) << file;
  }
  EXPECT_EQ(FontFreeType::liveFontCount(), 0);
  EXPECT_TRUE(FontFreeType::shutdownFreeType());
  EXPECT_TRUE(makeFont(kSans, 12)) << "the library starts again for the next font";
}

// A size or an outline whose 26.6 fixed-point count does not fit an int is
// refused, with one line, before it is converted.
TEST_F(FontFreeTypeTest, SizesBeyondFixedPointAreRefused) {
  for (int size : {40000000, 33554432, INT_MAX, -40000000, INT_MIN}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(makeFont(kSans, size)) << size;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot be set to size"), std::string::npos) << out;
  }
  EXPECT_EQ(FontFreeType::liveFontCount(), 0);
  EXPECT_TRUE(makeFont(kSans, 12));
  for (int outline : {INT_MAX, 40000000, 33554432}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(makeFont(kSans, 12, outline)) << outline;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot be outlined"), std::string::npos) << out;
  }
  EXPECT_TRUE(makeFont(kSans, 12, 2));
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 524-byte font of 16 units to the em whose A spans about 25000 x 18000
// units: at 16 pixels a glyph of as many pixels. It is refused from its size
// before anything is rendered, in every form, quickly and without the
// hundreds of megabytes such a bitmap would take. "Quickly" is the
// processor time of the same calls on a font whose glyphs fit, which a busy
// machine does not stretch.
TEST_F(FontFreeTypeTest, AGlyphLargerThanAPageIsRefusedBeforeItIsRendered) {
  const std::string huge = test::sourceDir() + "/fuzz/corpus/truetype/huge_glyph.ttf";
  const std::string tiny = test::sourceDir() + "/fuzz/corpus/truetype/tiny.ttf";
  struct Case {
    int outline;
    bool distanceField;
  };
  const Case cases[] = {{0, false}, {1, false}, {0, true}};
  // Processor seconds of this thread.
  auto cpuSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
  };
  // Processor seconds the calls take on `file`; `check` sees each glyph.
  auto timeGlyphs = [&cases, &cpuSeconds](const std::string& file,
                                          const std::function<void(FontFreeType*, char16_t)>& check) {
    const double start = cpuSeconds();
    for (const Case& c : cases) {
      FontPtr font = makeFont(file, 16, c.outline, c.distanceField);
      EXPECT_TRUE(font) << "the font itself opens";
      if (!font) continue;
      for (char16_t code : {u'A', u'V'}) check(font.get(), code);
    }
    return cpuSeconds() - start;
  };
  const double fitting = timeGlyphs(tiny, [](FontFreeType* font, char16_t code) {
    int width = 0, height = 0, advance = 0;
    Rect rect;
    EXPECT_NE(font->getGlyphBitmap(code, width, height, rect, advance), nullptr) << int(code);
  });
  const long peakBefore = peakResidentKilobytes();
  const double refused = timeGlyphs(huge, [](FontFreeType* font, char16_t code) {
    int width = -1, height = -1, advance = -1;
    Rect rect(1, 1, 1, 1);
    EXPECT_EQ(font->getGlyphBitmap(code, width, height, rect, advance), nullptr) << int(code);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(advance, 0) << "a refused glyph is not valid in the atlas";
    EXPECT_TRUE(rect.equals(Rect()));
  });
  EXPECT_LT(refused, 10 * fitting + 0.5) << "rendering one such glyph takes seconds; glyphs that fit took "
                                         << fitting << " s";
  EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024) << "one such glyph takes about 450 MB";
}

TEST_F(FontFreeTypeTest, DistanceMapOfOneCoveredPixel) {
  const unsigned char covered = 255;
  const std::vector<unsigned char> map = FontFreeType::makeDistanceMap(&covered, 1, 1);
  ASSERT_EQ(map.size(), 49u);
  auto at = [&](int x, int y) { return static_cast<int>(map[y * 7 + x]); };
  EXPECT_GE(at(3, 3), 128);
  // Along the row the value falls by about 16 per pixel of distance.
  for (int x = 4; x < 7; ++x) {
    EXPECT_LT(at(x, 3), at(x - 1, 3));
    EXPECT_NEAR(at(x - 1, 3) - at(x, 3), 16, 3) << x;
  }
  EXPECT_EQ(at(2, 3), at(4, 3)) << "symmetric";
  EXPECT_EQ(at(3, 0), at(0, 3));
  EXPECT_LT(at(0, 0), at(0, 3)) << "corners lie farther away";
}

TEST_F(FontFreeTypeTest, DistanceTransformOfAStraightEdge) {
  // Left half covered, a half-covered column between: distances grow by one
  // pixel per column to the right.
  const int w = 9, h = 5;
  std::vector<double> image(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image[y * w + x] = x < 4 ? 1.0 : (x == 4 ? 0.5 : 0.0);
  }
  const std::vector<double> d = DistanceFieldTransform::transform(image, w, h);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(d[2 * w + x], 0.0) << x;
  EXPECT_NEAR(d[2 * w + 4], 0.0, 1e-9) << "half covered: on the edge";
  for (int x = 5; x < w; ++x) EXPECT_NEAR(d[2 * w + x], x - 4, 0.01) << x;
  EXPECT_DOUBLE_EQ(DistanceFieldTransform::edgeDistance(0, 1, 0.25), 0.25);
}

TEST_F(FontFreeTypeTest, RegistrySharesTrueTypeAtlasesPerSizeAndOutline) {
  auto* a = new Label();
  auto* b = new Label();
  auto* c = new Label();
  ASSERT_TRUE(a->setTTFConfig(TTFConfig(kSans, 24)));
  ASSERT_TRUE(b->setTTFConfig(TTFConfig(kSans, 24)));
  ASSERT_TRUE(c->setTTFConfig(TTFConfig(kSans, 24, GlyphCollection::DYNAMIC, nullptr, false, 1)));
  EXPECT_EQ(a->getFontAtlas(), b->getFontAtlas());
  EXPECT_NE(a->getFontAtlas(), c->getFontAtlas());
  EXPECT_EQ(FontAtlasRegistry::nameOf(a->getFontAtlas()), kSans + "_DYNAMIC_24_outline_0");
  EXPECT_EQ(c->getLabelEffect(), LabelEffect::OUTLINE);
  EXPECT_EQ(a->getLabelType(), Label::LabelType::TTF);
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 2u);

  auto* missing = new Label();
  EXPECT_FALSE(missing->setTTFConfig(TTFConfig("/nonexistent/font.ttf", 24)));
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 2u);
  for (Label* label : {a, b, c, missing}) label->release();
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
}

TEST_F(FontFreeTypeTest, LabelLaysOutRenderedGlyphs) {
  auto* label = new Label();
  ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 24)));
  label->setString("Hi\nHi");
  EXPECT_EQ(label->getStringNumLines(), 2);
  const float lineHeight = label->getFontAtlas()->getCommonLineHeight();
  EXPECT_EQ(label->getContentSize().height, 2 * lineHeight);
  EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 4);
  // Glow turns the atlas into a distance field, which the node scales.
  label->enableGlow(Color4B(255, 0, 0, 255));
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::GLOW);
  EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
  label->setScale(2);
  EXPECT_FLOAT_EQ(label->getScaleX(), 2.0f);
  label->disableEffect();
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::NORMAL);
  label->release();
}

TEST_F(FontFreeTypeTest, DrawnLabelMatchesGlyphCoverageWithOutlineAndShadow) {
  // A full block glyph: its coverage is a solid rectangle, so the pixels
  // inside, on the border and in the shadow are known.
  FontPtr probe = makeFont(kSans, 32);
  int bw = 0, bh = 0, advance = 0;
  Rect rect;
  ASSERT_NE(probe->getGlyphBitmap(u'\u2588', bw, bh, rect, advance), nullptr);
  const int ascender = probe->getFontAscender();
  probe.reset();

  Scene* scene = Scene::create();
  auto* label = new Label();
  label->autorelease();
  ASSERT_TRUE(label->setTTFConfig(TTFConfig(kSans, 32)));
  label->setString("\xE2\x96\x88");
  label->setAnchorPoint(Vec2(0, 0));
  label->setPosition(Vec2(10, 40));
  scene->addChild(label);
  driver->show(scene);
  driver->runFrames(1);
  // The block's top-left corner in view pixels (y up).
  const float top = 40 + label->getContentSize().height - (ascender + rect.origin.y);
  const float left = 10 + rect.origin.x;
  const int cx = static_cast<int>(left + bw / 2.0f);
  const int cy = static_cast<int>(top - bh / 2.0f);
  EXPECT_EQ(pixel(cx, cy), (test::RGBA{255, 255, 255, 255}));
  EXPECT_EQ(pixel(static_cast<int>(left) - 3, cy), (test::RGBA{0, 0, 0, 255})) << "left of the block";
  EXPECT_EQ(pixel(cx, static_cast<int>(top) + 3), (test::RGBA{0, 0, 0, 255})) << "above the block";

  label->enableOutline(Color4B(255, 0, 0, 255), 2);
  label->enableShadow(Color4B(0, 255, 0, 255), Size(6, -6));
  driver->runFrames(1);
  EXPECT_EQ(label->getLabelEffect(), LabelEffect::OUTLINE);
  EXPECT_EQ(pixel(cx, cy), (test::RGBA{255, 255, 255, 255})) << "fill in the text colour";
  bool sawBorder = false;
  for (int x = static_cast<int>(left) - 4; x < cx && !sawBorder; ++x) {
    const test::RGBA p = pixel(x, cy);
    sawBorder = p[0] > 200 && p[1] < 60 && p[2] < 60;
  }
  EXPECT_TRUE(sawBorder) << "a red border left of the fill";
  bool sawShadow = false;
  for (int x = cx; x < cx + bw; ++x) {
    const test::RGBA p = pixel(x, static_cast<int>(top - bh) - 3);
    sawShadow = sawShadow || (p[1] > 200 && p[0] < 60);
  }
  EXPECT_TRUE(sawShadow) << "a green shadow below-right of the glyph";
  EXPECT_EQ(pixel(static_cast<int>(left) - 8, static_cast<int>(top - bh) - 3), (test::RGBA{0, 0, 0, 255}))
      << "no shadow to the left";
}

}  // namespace
}  // namespace vane
