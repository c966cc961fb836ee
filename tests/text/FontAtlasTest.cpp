// Packing rendered glyphs onto atlas pages: rows, pages, glyphs too large.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "support/GLTestContext.h"

namespace vane {
namespace {

// A rendered font whose glyphs are solid blocks of the sizes it is given.
class BlockFont : public Font {
 public:
  explicit BlockFont(int lineHeight) : _lineHeight(lineHeight) {}
  void glyph(char16_t code, int w, int h) { _sizes[code] = {w, h}; }

  FontAtlas* createFontAtlas() override { return new FontAtlas(*this); }
  int* getHorizontalKerning(const std::u16string&, int& count) const override {
    count = 0;
    return nullptr;
  }
  int getFontMaxHeight() const override { return _lineHeight; }
  bool isRenderedFont() const override { return true; }
  const unsigned char* getGlyphBitmap(char16_t code, int& w, int& h, Rect& rect, int& advance) override {
    ++rendered;
    auto it = _sizes.find(code);
    if (it == _sizes.end()) {
      w = h = 0;
      advance = 0;
      return nullptr;
    }
    w = it->second.first;
    h = it->second.second;
    rect = Rect(0, static_cast<float>(-h), static_cast<float>(w), static_cast<float>(h));
    advance = w;
    _pixels.assign(static_cast<size_t>(w) * h, 0xFF);
    return _pixels.data();
  }
  int rendered = 0;

 private:
  int _lineHeight;
  std::map<char16_t, std::pair<int, int>> _sizes;
  std::vector<unsigned char> _pixels;
};

class FontAtlasTest : public test::GLTest {};

TEST_F(FontAtlasTest, RowsFillToTheRightEdgeExactly) {
  auto* font = new BlockFont(20);
  font->glyph(u'a', 255, 10);
  font->glyph(u'b', 256, 10);  // ends exactly at 255 + 1 + 256 = 512
  font->glyph(u'c', 1, 10);
  FontAtlas* atlas = font->createFontAtlas();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"ab"));
  FontLetterDefinition b;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'b', b));
  EXPECT_EQ(b.U, 256);
  EXPECT_EQ(b.V, 0);
  // The pen now stands past 512: the next glyph opens a row.
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"c"));
  FontLetterDefinition c;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'c', c));
  EXPECT_EQ(c.U, 0);
  EXPECT_EQ(c.V, 20);
  atlas->release();
  font->release();
}

TEST_F(FontAtlasTest, PagesCloseWhenTheRowOrTheGlyphWouldPassTheBottom) {
  auto* font = new BlockFont(100);
  for (char16_t code = u'A'; code <= u'E'; ++code) font->glyph(code, 400, 50);
  font->glyph(u'T', 10, 300);  // taller than the line
  FontAtlas* atlas = font->createFontAtlas();
  // Rows at 0, 100, 200, 300; the row at 400 would end at 500 < 512 and still fits.
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"ABCDE"));
  FontLetterDefinition e;
  atlas->getLetterDefinitionForChar(u'E', e);
  EXPECT_EQ(e.V, 400);
  EXPECT_EQ(e.textureID, 0);
  // A 300-pixel glyph beside E on the row at 400 cannot end inside the page.
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"T"));
  FontLetterDefinition t;
  atlas->getLetterDefinitionForChar(u'T', t);
  EXPECT_EQ(t.textureID, 1);
  EXPECT_EQ(t.V, 0);
  EXPECT_EQ(atlas->getPageCount(), 2);
  EXPECT_NE(atlas->getTexture(1), nullptr);
  atlas->release();
  font->release();
}

TEST_F(FontAtlasTest, GlyphLargerThanAPageIsRefused) {
  auto* font = new BlockFont(20);
  font->glyph(u'W', 600, 10);
  font->glyph(u'H', 10, 513);
  font->glyph(u'x', 10, 10);
  FontAtlas* atlas = font->createFontAtlas();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"WHx"));
  FontLetterDefinition w, h, x;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'W', w));
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'H', h));
  EXPECT_FALSE(w.validDefinition);
  EXPECT_FALSE(h.validDefinition);
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'x', x));
  EXPECT_TRUE(x.validDefinition);
  EXPECT_EQ(x.U, 0);
  EXPECT_EQ(atlas->getPageCount(), 1);
  atlas->release();
  font->release();
}

TEST_F(FontAtlasTest, PreparedGlyphsAreNotRenderedAgain) {
  auto* font = new BlockFont(20);
  font->glyph(u'a', 5, 5);
  FontAtlas* atlas = font->createFontAtlas();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"a a"));
  const int rendered = font->rendered;
  EXPECT_EQ(rendered, 2);  // 'a' and the space, once each
  const float penX = atlas->getPenX();
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"a a"));
  EXPECT_EQ(font->rendered, rendered);
  EXPECT_EQ(atlas->getPenX(), penX);
  // A blank glyph without an advance is not valid.
  FontLetterDefinition space;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u' ', space));
  EXPECT_FALSE(space.validDefinition);
  atlas->release();
  font->release();
}

// The line height a caller sets goes into the page rows and the layout's
// integers: a height that is not a number >= 0 within an int is refused with
// one line, the atlas keeps its own, and glyphs still pack by it.
TEST_F(FontAtlasTest, LineHeightsBeyondTheIntegersAreRefused) {
  auto* font = new BlockFont(20);
  font->glyph(u'a', 5, 5);
  font->glyph(u'b', 5, 5);
  FontAtlas* atlas = font->createFontAtlas();
  for (float height : {1e30f, NAN, INFINITY, -INFINITY, -1.0f, 2147483648.0f}) {
    ::testing::internal::CaptureStdout();
    atlas->setCommonLineHeight(height);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(atlas->getCommonLineHeight(), 20) << height;
    EXPECT_NE(out.find("line height"), std::string::npos) << out;
  }
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"a"));
  atlas->setCommonLineHeight(2e9f);  // taken: a page row as tall as a page
  EXPECT_EQ(atlas->getCommonLineHeight(), 2e9f);
  ASSERT_TRUE(atlas->prepareLetterDefinitions(u"b"));
  FontLetterDefinition b;
  ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'b', b));
  EXPECT_TRUE(b.validDefinition);
  atlas->setCommonLineHeight(0);
  EXPECT_EQ(atlas->getCommonLineHeight(), 0);
  atlas->release();
  font->release();
}

}  // namespace
}  // namespace vane
