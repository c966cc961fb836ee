// Bitmap fonts as atlases: definitions from the file, the page image, kerning
// order, the registry's sharing and what a failed load leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "FontFixtures.h"
#include "engine/foundation/Director.h"
#include "engine/rendering/Texture2D.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasRegistry.h"
#include "engine/text/FontFNT.h"
#include "engine/text/LabelTextLayout.h"
#include "support/GLTestContext.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

class FontFNTTest : public test::GLTest {
 protected:
  void SetUp() override {
    test::GLTest::SetUp();
    // Pages load into the director's texture cache.
    Director::getInstance();
    test::writeSolidPng(dir.at("page.png"), 32, 16, 0xFFFFFFFF);
    fnt = dir.write("font.fnt",
                    "common lineHeight=20\n"
                    "page id=0 file=\"page.png\"\n"
                    "char id=65 x=0 y=0 width=10 height=16 xoffset=1 yoffset=2 xadvance=12\n"
                    "char id=86 x=10 y=0 width=8 height=16 xoffset=-1 yoffset=2 xadvance=9\n"
                    "char id=65602 x=20 y=1 width=4 height=4 xoffset=0 yoffset=0 xadvance=5\n"
                    "kerning first=65 second=86 amount=-2\n");
  }
  void TearDown() override { FontFNT::purgeCachedData(); }

  test::ScratchDir dir;
  std::string fnt;
};

TEST_F(FontFNTTest, AtlasTakesDefinitionsAndPageFromTheFile) {
  FontFNT* font = FontFNT::create(fnt, Vec2(3, 4));
  ASSERT_NE(font, nullptr);
  FontAtlas* atlas = font->createFontAtlas();
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->getCommonLineHeight(), 20);
  ASSERT_NE(atlas->getTexture(0), nullptr);
  EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 32);
  EXPECT_EQ(atlas->getTexture(1), nullptr);
  FontLetterDefinition v;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'V', v));
  EXPECT_EQ(v.U, 13);  // 10 + the image offset
  EXPECT_EQ(v.V, 4);
  EXPECT_EQ(v.width, 8);
  EXPECT_EQ(v.offsetX, -1);
  EXPECT_EQ(v.xAdvance, 9);
  EXPECT_TRUE(v.validDefinition);
  // An id above 0xFFFF has no UTF-16 unit: it is left out, not put on 'B'.
  FontLetterDefinition high;
  EXPECT_FALSE(atlas->getLetterDefinitionForChar(char16_t(65602 & 0xFFFF), high));
  FontLetterDefinition missing;
  missing.validDefinition = true;
  EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'Z', missing));
  EXPECT_FALSE(missing.validDefinition);
  atlas->release();
}

TEST_F(FontFNTTest, KerningMovesTheSecondLetter) {
  FontFNT* font = FontFNT::create(fnt);
  ASSERT_NE(font, nullptr);
  int count = -1;
  int* kernings = font->getHorizontalKerning(u"AV", count);
  ASSERT_NE(kernings, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(kernings[0], 0);
  EXPECT_EQ(kernings[1], -2);
  delete[] kernings;
  EXPECT_EQ(font->getHorizontalKerning(u"", count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(FontFNTTest, MissingPageImageFailsAndLeavesTheCache) {
  std::string noPage = dir.write("nopage.fnt", "common lineHeight=20\npage id=0 file=\"absent.png\"\nchar id=65 x=0\n");
  const size_t cached = BMFontConfiguration::getCacheSize();
  EXPECT_EQ(FontFNT::create(noPage), nullptr);
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), cached);
  EXPECT_EQ(FontAtlasRegistry::getFontAtlasFNT(noPage), nullptr);
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
}

TEST_F(FontFNTTest, NoLineHeightGivesAFontWithoutAnAtlas) {
  // The configuration reads and its page loads; with no line height (or one
  // below 0) there is nothing to lay lines out by, so no atlas is made.
  for (const char* common : {"", "common lineHeight=0\n", "common lineHeight=-4\n"}) {
    SCOPED_TRACE(common);
    const std::string path = dir.write("flat.fnt", std::string(common) +
                                                        "page id=0 file=\"page.png\"\n"
                                                        "char id=65 x=0 y=0 width=10 height=16 xadvance=12\n");
    FontFNT::purgeCachedData();
    FontFNT* font = FontFNT::create(path);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->createFontAtlas(), nullptr);
    EXPECT_EQ(FontAtlasRegistry::getFontAtlasFNT(path), nullptr);
  }
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
}

TEST_F(FontFNTTest, RegistrySharesByEveryParameter) {
  FontAtlas* a = FontAtlasRegistry::getFontAtlasFNT(fnt);
  FontAtlas* b = FontAtlasRegistry::getFontAtlasFNT(fnt, Vec2(0, 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getReferenceCount(), 2u);
  EXPECT_EQ(FontAtlasRegistry::nameOf(a), fnt + "_CUSTOM_0");
  // Another image offset is another atlas, never the first one.
  FontAtlas* shifted = FontAtlasRegistry::getFontAtlasFNT(fnt, Vec2(5, 0));
  ASSERT_NE(shifted, nullptr);
  EXPECT_NE(shifted, a);
  FontLetterDefinition def;
  ASSERT_TRUE(shifted->getLetterDefinitionForChar(u'A', def));
  EXPECT_EQ(def.U, 5);
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 2u);

  EXPECT_TRUE(FontAtlasRegistry::releaseFontAtlas(a));
  EXPECT_TRUE(FontAtlasRegistry::releaseFontAtlas(b));
  EXPECT_TRUE(FontAtlasRegistry::releaseFontAtlas(shifted));
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
  EXPECT_FALSE(FontAtlasRegistry::releaseFontAtlas(nullptr));
}

TEST_F(FontFNTTest, UnknownAtlasIsNotReleased) {
  FontFNT* font = FontFNT::create(fnt);
  ASSERT_NE(font, nullptr);
  FontAtlas* own = font->createFontAtlas();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(FontAtlasRegistry::releaseFontAtlas(own));
  EXPECT_EQ(own->getReferenceCount(), 1u);
  own->release();
}

TEST_F(FontFNTTest, OtherSourcesAnswerNull) {
  EXPECT_EQ(FontAtlasRegistry::getFontAtlasTTF(TTFConfig("fonts/a.ttf", 24)), nullptr);
  EXPECT_EQ(FontAtlasRegistry::getFontAtlasCharMapPlist("map.plist"), nullptr);
  EXPECT_EQ(FontAtlasRegistry::getFontAtlasCharMapFile("map.png", 8, 8, 32), nullptr);
  EXPECT_EQ(FontAtlasRegistry::getFontAtlasCharMapTexture(nullptr, 8, 8, 32), nullptr);
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
  EXPECT_EQ(FontAtlasRegistry::generateFontName("fonts/a.ttf", 24, GlyphCollection::DYNAMIC, false) +
                "_outline_0",
            "fonts/a.ttf_DYNAMIC_24_outline_0");
  EXPECT_EQ(FontAtlasRegistry::generateFontName("f", 50, GlyphCollection::NEHE, true), "f_NEHE_df50");
}

// The numbers of a file go on into the layout: an atlas is made from each
// file and a text laid out with it, as a label does. A pen or a letter that
// would leave the range of an int refuses the text with one line; an id
// beyond 16 bits never takes another letter's place or kerning.
struct FileCase {
  const char* name;
  test::Bytes file;
  std::u16string text;
  bool refused;           // the layout refuses the text
  int advanceOfA;         // 'A' keeps the advance of its own line
  int kerningAV;          // what the pair A, V kerns by
};

void runFileCases(test::ScratchDir& dir, const std::vector<FileCase>& cases) {
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    FontFNT::purgeCachedData();
    const std::string path = dir.at(std::string(c.name) + ".fnt");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::fclose(f);
    FontFNT* font = FontFNT::create(path);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'A', a));
    EXPECT_EQ(a.xAdvance, c.advanceOfA);
    EXPECT_EQ(font->getKerningAmount(u'A', u'V'), c.kerningAV);

    LabelLayoutData data;
    data.atlas = atlas;
    data.commonLineHeight = atlas->getCommonLineHeight();
    data.text = c.text;
    data.computeStringNumLines();
    data.computeHorizontalKernings(data.text);
    ::testing::internal::CaptureStdout();
    LabelTextLayout::layout(data);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.refused) {
      EXPECT_EQ(data.letterCount, 0);
      EXPECT_EQ(data.contentSize, Size::ZERO);
      EXPECT_NE(out.find("beyond the range of the pen"), std::string::npos) << out;
    } else {
      EXPECT_EQ(data.letterCount, static_cast<int>(c.text.size()));
      EXPECT_EQ(out.find("beyond the range of the pen"), std::string::npos) << out;
    }
    atlas->release();
  }
}

test::Bytes textFile(const std::string& text) { return test::Bytes(text.begin(), text.end()); }

TEST_F(FontFNTTest, TextFileNumbersStayInRangeOnTheLayoutPath) {
  const std::string head =
      "page id=0 file=\"page.png\"\n"
      "char id=65 x=0 y=0 width=10 height=16 xoffset=1 yoffset=2 xadvance=12\n"
      "char id=86 x=10 y=0 width=8 height=16 xoffset=-1 yoffset=-1000 xadvance=9\n";
  const std::string common = "common lineHeight=20\n";
  runFileCases(dir, {
      {"kerning-int-max", textFile(common + head + "kerning first=65 second=86 amount=2147483647\n"), u"AV",
       true, 12, 2147483647},
      {"kerning-twice", textFile(common + head + "kerning first=65 second=86 amount=1500000000\n"
                                                 "kerning first=86 second=65 amount=1500000000\n"),
       u"AVA", true, 12, 1500000000},
      {"kerning-int-min", textFile(common + head + "kerning first=65 second=86 amount=-2147483648\n"), u"AVAV",
       true, 12, INT_MIN},
      // The block fits (one line), but a letter hanging above the line's top
      // would pass the pen's range.
      {"line-height-near-int-max", textFile("common lineHeight=2147483000\n" + head), u"AV", true, 12, 0},
      {"line-height-near-int-max-without-it", textFile("common lineHeight=2147483000\n" + head), u"AA", false, 12,
       0},
      // 65601 is 0x10041: cut to 16 bits it would be 'A'; as a pair it
      // would take the key of A, V.
      {"id-above-16-bits",
       textFile(common + head + "char id=65601 x=20 y=1 width=4 height=4 xoffset=0 yoffset=0 xadvance=5\n"
                                "kerning first=65601 second=86 amount=7\n"
                                "kerning first=65 second=65622 amount=9\n"),
       u"AV", false, 12, 0},
      {"negative-kerning-id", textFile(common + head + "kerning first=-65471 second=86 amount=3\n"), u"AV", false,
       12, 0},
  });
}

TEST_F(FontFNTTest, BinaryFileNumbersStayInRangeOnTheLayoutPath) {
  auto base = [] {
    test::BinaryFnt fnt;
    fnt.common(20).pages({"page.png"}).character(65, 0, 0, 10, 16, 1, 2, 12).character(86, 10, 0, 8, 16, -1, 2, 9);
    return fnt;
  };
  runFileCases(dir, {
      {"binary-id-above-16-bits", base().character(0x10041, 20, 1, 4, 4, 0, 0, 5).bytes(), u"AV", false, 12, 0},
      {"binary-kerning-id-above-16-bits", base().kerning(0x10041, 86, 7).kerning(65, 0x10056, 4).bytes(), u"AV",
       false, 12, 0},
      {"binary-kerning", base().kerning(65, 86, -3).bytes(), u"AV", false, 12, -3},
  });
}

// Checks that the bitmap font at `path` builds an atlas with a digit zero.
void expectAtlasWithDigits(const std::string& path) {
  FontAtlas* atlas = FontAtlasRegistry::getFontAtlasFNT(path);
  ASSERT_NE(atlas, nullptr) << path;
  FontLetterDefinition zero;
  EXPECT_TRUE(atlas->getLetterDefinitionForChar(u'0', zero)) << path;
  EXPECT_GT(zero.xAdvance, 0);
  EXPECT_NE(atlas->getTexture(0), nullptr);
  EXPECT_TRUE(FontAtlasRegistry::releaseFontAtlas(atlas));
}

TEST_F(FontFNTTest, GameFontsBuildAtlases) {
  for (const char* name : {"score_fnt.fnt", "result_score_current.fnt", "result_score_best.fnt"}) {
    expectAtlasWithDigits(test::sourceDir() + "/resources/default/fonts/" + name);
  }
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
}

TEST_F(FontFNTTest, SharedSampleFontBuildsAnAtlas) {
  VANE_REQUIRE_TESTDATA();
  expectAtlasWithDigits(test::testDataPath("bmfont/anton_latin.fnt"));
  EXPECT_EQ(FontAtlasRegistry::getAtlasCount(), 0u);
}

}  // namespace
}  // namespace vane
