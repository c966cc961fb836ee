// Letter positions, wrapping and alignment of label text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/foundation/EngineUtils.h"
#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LabelTextLayout.h"

namespace vane {
namespace {

// A font of fixed letters: every letter is `width` wide with the given
// offsets and advance; pairs may be kerned (amount at the second letter).
class GridFont : public Font {
 public:
  // The fixture builds its FontAtlas directly in SetUp, so no test asks the font to make one.
  FontAtlas* createFontAtlas() override { return nullptr; }
  // Hands back a new[] array with one entry per letter: entry 0 is always 0, and entry i is the
  // kerning of the pair (text[i-1], text[i]), or 0 if that pair is not in kernings. Empty text
  // gives count 0 and no array.
  int* getHorizontalKerning(const std::u16string& text, int& count) const override {
    count = static_cast<int>(text.size());
    if (text.empty()) return nullptr;
    int* out = new int[text.size()];
    out[0] = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      auto it = kernings.find({text[i - 1], text[i]});
      out[i] = it == kernings.end() ? 0 : it->second;
    }
    return out;
  }
  // Keyed by (first, second) letter; the amount is applied where the second letter sits.
  std::map<std::pair<char16_t, char16_t>, int> kernings;
};

class LayoutTest : public ::testing::Test {
 protected:
  // The atlas holds the font it is built over. A common line height of 20 is the basis of every
  // expected y and height, e.g. two lines give 40.
  void SetUp() override {
    font = new GridFont();
    atlas = new FontAtlas(*font);
    atlas->setCommonLineHeight(20);
  }
  void TearDown() override {
    // Released in reverse order of creation, so the atlas goes before the font it was made from.
    atlas->release();
    font->release();
  }
  // The default offsetY of 2 is why a first-line letter sits at 40 - 2 = 38 rather than at the
  // block's top.
  void letter(char16_t code, float width, int advance, float offsetX = 0, float offsetY = 2, float height = 16) {
    FontLetterDefinition def;
    def.letterChar = code;
    def.width = width;
    def.height = height;
    def.offsetX = offsetX;
    def.offsetY = offsetY;
    def.xAdvance = advance;
    def.validDefinition = true;
    atlas->addLetterDefinition(def);
  }
  void letters(const char16_t* codes, float width, int advance) {
    for (; *codes; ++codes) letter(*codes, width, advance);
  }
  // The label's sequence: lines, kernings, then the layout.
  void layout(LabelLayoutData& data, const std::u16string& text) {
    data.atlas = atlas;
    data.commonLineHeight = atlas->getCommonLineHeight();
    data.text = text;
    // The line count must be set before layout, which sizes the block from numberOfLines times
    // commonLineHeight.
    data.computeStringNumLines();
    data.computeHorizontalKernings(data.text);
    LabelTextLayout::layout(data);
  }
  std::string text(const LabelLayoutData& data) {
    std::string out;
    // Converted to UTF-8 so that wrapped text, with its inserted '\n', can be compared against
    // narrow literals.
    utf16ToUtf8(data.text, out);
    return out;
  }

  GridFont* font = nullptr;
  FontAtlas* atlas = nullptr;
};

TEST_F(LayoutTest, LinesHangFromTheTopOfTheBlock) {
  letter(u'A', 10, 12);
  letter(u'B', 10, 12);
  LabelLayoutData data;
  layout(data, u"A\nB");
  EXPECT_EQ(data.numberOfLines, 2);
  EXPECT_EQ(data.letterCount, 3);
  // The line break keeps a letter record of its own, without a valid definition.
  EXPECT_FALSE(data.letters[1].def.validDefinition);
  EXPECT_EQ(data.letters[0].position, Vec2(0, 38));  // 40 - offset Y 2
  EXPECT_EQ(data.letters[2].position, Vec2(0, 18));  // one line height below
  // Width 12 is one letter's advance; height 40 is two lines of 20.
  EXPECT_EQ(data.contentSize, Size(12, 40));
}

TEST_F(LayoutTest, LineCountsAndHeights) {
  letter(u'A', 10, 12);
  struct Case {
    std::u16string text;
    int lines;
    float height;
    int records;
  } cases[] = {
      {u"A", 1, 20, 1},
      {u"A\n", 1, 20, 2},  // a trailing break gets its placeholder and adds no line
      {u"A\n\nA", 3, 60, 4},
      {u"\nA", 2, 40, 2},
  };
  for (const Case& c : cases) {
    LabelLayoutData data;
    layout(data, c.text);
    EXPECT_EQ(data.numberOfLines, c.lines);
    EXPECT_EQ(data.contentSize.height, c.height);
    EXPECT_EQ(data.letterCount, c.records);
  }
  LabelLayoutData empty;
  empty.atlas = atlas;
  // With no text there is nothing to position, and computeLetterPositions reports false.
  EXPECT_FALSE(LabelTextLayout::computeLetterPositions(empty));
}

TEST_F(LayoutTest, FractionalLineHeightKeepsEveryLine) {
  letter(u'A', 10, 12, 0, 0);
  letter(u'B', 10, 12, 0, 0);
  atlas->setCommonLineHeight(20.5f);
  LabelLayoutData data;
  layout(data, u"A\nB");
  EXPECT_EQ(data.letterCount, 3);
  EXPECT_TRUE(data.letters[2].def.validDefinition);
  EXPECT_EQ(data.letters[0].position.y, 41);
  // 41 - 20.5 would be 20.5, but the expectation is 20, so the second line lands on a whole number
  // while the block keeps its full 41.
  EXPECT_EQ(data.letters[2].position.y, 20);
  EXPECT_EQ(data.contentSize.height, 41);
}

// A file's line height times the lines must fit the pen's integers; a block
// that does not is refused with one line and lays out no letter.
TEST_F(LayoutTest, BlockTooTallForThePenIsRefused) {
  letter(u'A', 10, 12);
  struct Case {
    float lineHeight;
    std::u16string text;
  } cases[] = {
      {2e9f, u"A\nA\nA"}, {1e30f, u"A"}, {7e8f, u"A\nA\nA\nA"}, {NAN, u"A"}, {INFINITY, u"A\nA"},
  };
  for (const Case& c : cases) {
    // The label's own height, whatever the atlas would have taken.
    LabelLayoutData data;
    data.atlas = atlas;
    data.text = c.text;
    data.computeStringNumLines();
    // Set after the line count and not taken from the atlas, so the refusal sees exactly this
    // height.
    data.commonLineHeight = c.lineHeight;
    ::testing::internal::CaptureStdout();
    LabelTextLayout::layout(data);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(data.letterCount, 0) << c.lineHeight;
    EXPECT_EQ(data.contentSize, Size::ZERO) << c.lineHeight;
    EXPECT_NE(out.find("too tall to lay out"), std::string::npos) << out;
  }
  // 5e8 × 4 = 2e9 is still below the int limit. Seven records are four letters and three breaks.
  atlas->setCommonLineHeight(5e8f);  // four lines of it still fit
  LabelLayoutData data;
  layout(data, u"A\nA\nA\nA");
  EXPECT_EQ(data.letterCount, 7);
  EXPECT_EQ(data.contentSize.height, 2e9f);
}

TEST_F(LayoutTest, ScaleFactorTurnsPixelsIntoPoints) {
  letter(u'A', 5, 10);
  LabelLayoutData data;
  data.contentScaleFactor = 2;
  layout(data, u"AA");
  // An advance of 10 pixels at scale factor 2 is 5 points, so two letters span 10.
  EXPECT_EQ(data.letters[1].position.x, 5);
  EXPECT_EQ(data.contentSize.width, 10);
}

TEST_F(LayoutTest, KerningMovesTheSecondLetterAndThePen) {
  letter(u'A', 10, 12);
  letter(u'V', 10, 12);
  font->kernings[{u'A', u'V'}] = -2;
  LabelLayoutData data;
  layout(data, u"AVA");
  EXPECT_EQ(data.letters[0].position.x, 0);
  // The -2 kerning of (A,V) pulls V from 12 to 10. The pen then continues from there: 10 + 12 = 22
  // for the last A, and the width is 22 + 12 = 34.
  EXPECT_EQ(data.letters[1].position.x, 10);
  EXPECT_EQ(data.letters[2].position.x, 22);
  EXPECT_EQ(data.contentSize.width, 34);
}

TEST_F(LayoutTest, UnknownLettersTakeNoRoom) {
  letter(u'A', 10, 12);
  LabelLayoutData data;
  layout(data, u"A?A");
  EXPECT_FALSE(data.letters[1].def.validDefinition);
  // '?' has no definition, so the second A follows straight after the first A's advance of 12.
  EXPECT_EQ(data.letters[2].position.x, 12);
}

TEST_F(LayoutTest, WrapsWordsAndDropsTheSpaceAtTheBreak) {
  letters(u"helowrd ", 10, 10);
  struct Case {
    std::u16string text;
    unsigned width;
    const char* wrapped;
  } cases[] = {
      {u"hello world", 60, "hello\nworld"},
      {u"hello world", 200, "hello world"},
      {u"hellohello w", 30, "hellohello\nw"},  // a word wider than the line stays whole
  };
  for (const Case& c : cases) {
    LabelLayoutData data;
    data.maxLineWidth = c.width;
    layout(data, c.text);
    EXPECT_EQ(text(data), c.wrapped);
  }
  LabelLayoutData data;
  data.maxLineWidth = 60;
  layout(data, u"hello world");
  EXPECT_EQ(data.numberOfLines, 2);
  // Index 6 is 'w' because the '\n' took the space's place at index 5.
  EXPECT_EQ(data.letters[6].position.x, 0);  // 'w' starts the second line
}

TEST_F(LayoutTest, CjkBreaksBetweenAnyTwoLetters) {
  const std::u16string cjk = u"\u4e00\u4e01\u4e02\u4e03";
  letters(cjk.c_str(), 10, 10);
  LabelLayoutData data;
  data.maxLineWidth = 25;
  layout(data, cjk);
  // Two letters make 20 ≤ 25, while a third would make 30, so a '\n' is inserted after every
  // second letter.
  EXPECT_EQ(data.text, u"\u4e00\u4e01\n\u4e02\u4e03");
  EXPECT_EQ(data.numberOfLines, 2);
}

TEST_F(LayoutTest, LetterWiderThanTheLineIsPlacedAnyway) {
  const std::u16string cjk = u"\u4e00\u4e01";
  letters(cjk.c_str(), 40, 40);
  LabelLayoutData data;
  data.maxLineWidth = 25;
  layout(data, cjk);  // must end
  // Each 40-wide letter exceeds the 25 limit by itself; it is placed on its own line rather than
  // refused, and the wrap must still terminate.
  EXPECT_EQ(data.text, u"\u4e00\n\u4e01");
  EXPECT_EQ(data.numberOfLines, 2);
}

TEST_F(LayoutTest, AlignmentShiftsEachLineUnderTheLongest) {
  letter(u'A', 10, 10);
  struct Case {
    TextHAlignment alignment;
    float firstLine;
    float secondLine;
  } cases[] = {
      {TextHAlignment::LEFT, 0, 0},
      {TextHAlignment::CENTER, 0, 10},
      {TextHAlignment::RIGHT, 0, 20},
  };
  for (const Case& c : cases) {
    LabelLayoutData data;
    data.hAlignment = c.alignment;
    layout(data, u"AAAA\nAA");
    // The longest line is 40 wide. The second line is 20 wide, so CENTER shifts it by (40 - 20) /
    // 2 = 10 and RIGHT shifts it by 20.
    EXPECT_EQ(data.contentSize.width, 40);
    EXPECT_EQ(data.letters[0].position.x, c.firstLine);
    // Index 5 is the second line's first A, because index 4 is the '\n'.
    EXPECT_EQ(data.letters[5].position.x, c.secondLine);
  }
  // One line is never shifted.
  LabelLayoutData single;
  single.hAlignment = TextHAlignment::RIGHT;
  layout(single, u"AA");
  EXPECT_EQ(single.letters[0].position.x, 0);
}

TEST_F(LayoutTest, LineEndingInAnUnknownLetterStillCloses) {
  letter(u'A', 10, 10);
  LabelLayoutData data;
  data.hAlignment = TextHAlignment::RIGHT;
  layout(data, u"AAAA\nA?\nAA");
  // Each line aligns by its own last placed letter.
  EXPECT_EQ(data.letters[5].position.x, 30);
  EXPECT_EQ(data.letters[8].position.x, 20);
  EXPECT_EQ(data.letters[9].position.x, 30);
}

}  // namespace
}  // namespace vane
