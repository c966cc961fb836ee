// Bitmap-font files in both forms: what is read, what is refused, and the
// shared real fonts read in place.
#include <gtest/gtest.h>

#include "FontFixtures.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/text/BMFontConfiguration.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace {

using test::BinaryFnt;
using test::Bytes;

// The char lines come before the page lines, page 1 before page 0, and the
// lines end in CRLF as some tools write them.
const char* kTextFont =
    "info face=\"Fixture\" size=20 padding=1,2,3,4 spacing=1,1\r\n"
    "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=2\r\n"
    "chars count=3\r\n"
    "char id=65   x=0     y=0     width=10    height=16    xoffset=1     yoffset=2    xadvance=12   page=0  chnl=15\r\n"
    "char id=86   x=10    y=0     width=8     height=16    xoffset=-1    yoffset=2    xadvance=9    page=0  chnl=15\r\n"
    "char id=32   x=20    y=0     width=0     height=0     xoffset=0     yoffset=0    xadvance=6    page=0  chnl=15\r\n"
    "page id=1 file=\"second.png\"\r\n"
    "page id=0 file=\"first.png\"\r\n"
    "kernings count=1\r\n"
    "kerning first=65  second=86  amount=-2\r\n";

BMFontConfiguration* fromBytes(const Bytes& bytes, const std::string& path = "/fonts/f.fnt") {
  return BMFontConfiguration::createWithData(bytes.data(), bytes.size(), path);
}

BMFontConfiguration* fromText(const std::string& text, const std::string& path = "/fonts/f.fnt") {
  return BMFontConfiguration::createWithData(reinterpret_cast<const unsigned char*>(text.data()), text.size(), path);
}

void expectFixtureFont(const BMFontConfiguration& c) {
  EXPECT_EQ(c.getCommonHeight(), 20);
  EXPECT_EQ(c.getAtlasName(), "/fonts/first.png");
  ASSERT_NE(c.getCharacterSet(), nullptr);
  EXPECT_EQ(*c.getCharacterSet(), (std::set<uint32_t>{32, 65, 86}));
  BMFontDef v;
  ASSERT_TRUE(c.getFontDefinition(86, v));
  EXPECT_EQ(v.rect.origin.x, 10);
  EXPECT_EQ(v.rect.size.width, 8);
  EXPECT_EQ(v.rect.size.height, 16);
  EXPECT_EQ(v.xOffset, -1);
  EXPECT_EQ(v.yOffset, 2);
  EXPECT_EQ(v.xAdvance, 9);
  EXPECT_EQ(c.getKerningAmount(65, 86), -2);
  EXPECT_EQ(c.getKerningAmount(86, 65), 0);
  // top, right, bottom, left as the file gives them
  EXPECT_EQ(c.getPadding().top, 1);
  EXPECT_EQ(c.getPadding().right, 2);
  EXPECT_EQ(c.getPadding().bottom, 3);
  EXPECT_EQ(c.getPadding().left, 4);
}

TEST(BMFontConfiguration, TextFormReadsEveryLineKindAndTakesPageZero) {
  BMFontConfiguration* c = fromText(kTextFont);
  ASSERT_NE(c, nullptr);
  expectFixtureFont(*c);
  // The character-count line is not a character.
  EXPECT_EQ(c->getFontDefinitions().size(), 3u);
}

TEST(BMFontConfiguration, BinaryFormReadsTheSameFont) {
  Bytes file = BinaryFnt()
                   .info(1, 2, 3, 4)
                   .common(20)
                   .pages({"first.png", "second.png"})
                   .block(9, Bytes(7, 0xAA))  // unknown block, skipped by its size
                   .character(65, 0, 0, 10, 16, 1, 2, 12)
                   .character(86, 10, 0, 8, 16, -1, 2, 9)
                   .character(32, 20, 0, 0, 0, 0, 0, 6)
                   .kerning(65, 86, -2)
                   .bytes();
  BMFontConfiguration* c = fromBytes(file);
  ASSERT_NE(c, nullptr);
  expectFixtureFont(*c);
}

TEST(BMFontConfiguration, KerningBlockOfThirtyBytesGivesThreePairs) {
  Bytes file = BinaryFnt().common(10).character(65, 0, 0, 1, 1, 0, 0, 1).kerning(1, 2, 3).kerning(4, 5, -6)
                   .kerning(7, 8, 9).bytes();
  BMFontConfiguration* c = fromBytes(file);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getKerningCount(), 3u);
  EXPECT_EQ(c->getKerningAmount(4, 5), -6);
}

TEST(BMFontConfiguration, KerningKeysOfLargeIdsAreUnsigned) {
  // 40000 << 16 does not fit a signed int; the key must still be exact.
  BMFontConfiguration* c = fromText("common lineHeight=10\nkerning first=40000 second=65 amount=5\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getKerningAmount(40000, 65), 5);
  Bytes file = BinaryFnt().common(10).kerning(0xFFFFFFFFu, 0x12345u, 7).bytes();
  c = fromBytes(file);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getKerningAmount(0xFFFFFFFFu, 0x12345u), 7);
}

struct RefusedCase {
  const char* name;
  Bytes bytes;
};

Bytes raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(BMFontConfiguration, RefusesBadFiles) {
  Bytes cutHeader = BinaryFnt().common(10).bytes();
  cutHeader.push_back(4);
  cutHeader.push_back(20);  // type and half a size
  Bytes overlong = BinaryFnt().common(10).bytes();
  overlong[5] = 16;  // common block claims one byte more than the file has
  const RefusedCase cases[] = {
      {"empty", {}},
      {"only the signature", raw("BMF")},
      {"block header cut off", cutHeader},
      {"block longer than the file", overlong},
      {"block size near 4 GiB", BinaryFnt().common(10).block(4, Bytes(20, 0), 0xFFFFFFF0u).bytes()},
      {"info block too short", BinaryFnt().block(1, Bytes(10, 0)).common(10).bytes()},
      {"common block too short", BinaryFnt().block(2, Bytes(1, 10)).bytes()},
      {"page name without its end", BinaryFnt().common(10).block(3, raw("page.png")).bytes()},
      {"chars block not whole records", BinaryFnt().common(10).block(4, Bytes(21, 0)).bytes()},
      {"kerning block not whole records", BinaryFnt().common(10).block(5, Bytes(16, 0)).bytes()},
      {"binary line height 0", BinaryFnt().common(0).character(65, 0, 0, 1, 1, 0, 0, 1).bytes()},
      {"text line height 0", raw("common lineHeight=0\nchar id=65 x=0 y=0 width=1 height=1\n")},
      {"text line height below 0", raw("common lineHeight=-4\nchar id=65 x=0 y=0 width=1 height=1\n")},
      {"text without a common line", raw("char id=65 x=0 y=0 width=1 height=1\n")},
      {"binary version other than 3", [] {
         Bytes b = BinaryFnt().common(10).character(65, 0, 0, 1, 1, 0, 0, 1).bytes();
         b[3] = 2;
         return b;
       }()},
  };
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(fromBytes(c.bytes), nullptr) << c.name;
  }
}

TEST(BMFontConfiguration, ValuesThatAreNotNumbersRefuseTheFile) {
  const char* const lines[] = {
      "char id=66 x=abc y=3 width=4 height=5",  // not a number at all
      "char id=66 x=1 xadvance=",               // nothing
      "char id=0x41 x=1",                       // a number followed by more
      "char id=65 x=1.5.5",
      "kerning first=65 second=B amount=1",
      "page id=... file=\"a.png\"",
  };
  for (const char* line : lines) {
    EXPECT_EQ(fromText(std::string("common lineHeight=12\n") + line + "\n"), nullptr) << line;
  }
  // Missing keys leave the field as it was; line ends and tabs are no part of a value.
  BMFontConfiguration* c = fromText("common lineHeight=12\r\nchar id=66\ty=3 xadvance=7\r\n");
  ASSERT_NE(c, nullptr);
  BMFontDef b;
  ASSERT_TRUE(c->getFontDefinition(66, b));
  EXPECT_EQ(b.rect.origin.x, 0);
  EXPECT_EQ(b.rect.origin.y, 3);
  EXPECT_EQ(b.xAdvance, 7);
  EXPECT_EQ(c->getCommonHeight(), 12);
  // A text form without char lines reads, with an empty set.
  c = fromText("common lineHeight=12\n");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->getCharacterSet()->empty());
  EXPECT_TRUE(c->getAtlasName().empty());
}

TEST(BMFontConfiguration, CacheKeepsOneConfigurationPerPath) {
  test::ScratchDir dir;
  std::string path = dir.write("a.fnt", kTextFont);
  BMFontConfiguration::purgeCache();
  BMFontConfiguration* first = BMFontConfiguration::getOrLoad(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BMFontConfiguration::getOrLoad(path), first);
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 1u);
  EXPECT_EQ(first->getAtlasName(), dir.at("first.png"));
  EXPECT_EQ(BMFontConfiguration::getOrLoad(dir.at("missing.fnt")), nullptr);
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 1u);
  first->retain();
  const unsigned held = first->getReferenceCount();
  BMFontConfiguration::purgeCache();
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 0u);
  EXPECT_EQ(first->getReferenceCount(), held - 1);  // a holder keeps its own reference
  first->release();
}

// --- the shared real fonts ---

std::string fontPath(const std::string& name) { return test::testDataPath("bmfont/" + name); }

BMFontConfiguration* load(const std::string& name) { return BMFontConfiguration::create(fontPath(name)); }

TEST(BMFontConfigurationRealFonts, AntonTextFont) {
  VANE_REQUIRE_TESTDATA();
  BMFontConfiguration* c = load("anton_latin.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getCommonHeight(), 65);
  EXPECT_EQ(c->getCharacterSet()->size(), 97u);
  EXPECT_EQ(c->getKerningCount(), 3u);
  EXPECT_EQ(c->getAtlasName(), fontPath("anton_latin_0.png"));
}

void expectSameFont(const BMFontConfiguration& a, const BMFontConfiguration& b) {
  EXPECT_EQ(a.getCommonHeight(), b.getCommonHeight());
  EXPECT_EQ(a.getAtlasName(), b.getAtlasName());
  EXPECT_EQ(*a.getCharacterSet(), *b.getCharacterSet());
  EXPECT_EQ(a.getKerningCount(), b.getKerningCount());
  ASSERT_EQ(a.getFontDefinitions().size(), b.getFontDefinitions().size());
  for (size_t i = 0; i < a.getFontDefinitions().size(); ++i) {
    const BMFontDef& x = a.getFontDefinitions()[i];
    const BMFontDef& y = b.getFontDefinitions()[i];
    EXPECT_EQ(x.charID, y.charID);
    EXPECT_TRUE(x.rect.equals(y.rect)) << x.charID;
    EXPECT_EQ(x.xOffset, y.xOffset);
    EXPECT_EQ(x.yOffset, y.yOffset);
    EXPECT_EQ(x.xAdvance, y.xAdvance);
    EXPECT_EQ(a.getKerningAmount(x.charID, 65), b.getKerningAmount(x.charID, 65));
  }
}

TEST(BMFontConfigurationRealFonts, TextAndBinaryFormsAgree) {
  VANE_REQUIRE_TESTDATA();
  const std::pair<const char*, const char*> pairs[] = {
      {"parse-only/trebuchet-ms-text.fnt", "parse-only/trebuchet-ms-bin.fnt"},
      {"parse-only/simple.fnt", "parse-only/simple-bin.fnt"},
      {"parse-only/medium.txt", "parse-only/medium.bin"},
      {"parse-only/small.txt", "parse-only/small.bin"},
      {"parse-only/trebuchet-invalid-text.fnt", "parse-only/trebuchet-invalid-bin.fnt"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.first);
    BMFontConfiguration* text = load(pair.first);
    BMFontConfiguration* binary = load(pair.second);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_FALSE(text->getCharacterSet()->empty());
    expectSameFont(*text, *binary);
  }
}

TEST(BMFontConfigurationRealFonts, MultiPageFontsTakePageZeroAndOddFilesRead) {
  VANE_REQUIRE_TESTDATA();
  BMFontConfiguration* c = load("parse-only/trebuchet-ms-text.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->getAtlasName().find("_0."), std::string::npos) << c->getAtlasName();
  c = load("parse-only/multi-page.bin");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->getAtlasName().find("_0."), std::string::npos) << c->getAtlasName();
  c = load("parse-only/simple-spaces.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getAtlasName(), fontPath("parse-only/simple example with spaces.png"));
  ASSERT_NE(load("parse-only/empty-line-regression-test.fnt"), nullptr);
  ASSERT_NE(load("parse-only/hiero-sample.fnt"), nullptr);
  // char id=-1 reads as the id 0xFFFFFFFF
  c = load("parse-only/trebuchet-invalid-text.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getCharacterSet()->count(0xFFFFFFFFu), 1u);
}

TEST(BMFontConfigurationRealFonts, BrokenFilesAreRefusedOrReadSafely) {
  VANE_REQUIRE_TESTDATA();
  const std::pair<const char*, bool> cases[] = {
      {"invalid/overflow.bin", true},  // a common block one byte longer than usual: every block still in place
      {"invalid/underflow.bin", false},            // a kerning block of 16 bytes is not whole pairs
      {"invalid/no_common.txt", false},            // no line height
      {"parse-only/empty.txt", false},
      {"parse-only/empty.bin", false},
      {"parse-only/simple-xml.fnt", false},
      {"invalid/invalid_tag.txt", true},           // unknown lines are ignored
      {"invalid/invalid_char_count.txt", true},    // the count line is not read; both characters are whole
      {"invalid/bad_int.txt", false},              // "page id=..." is not a number
      {"invalid/unsupported.bin", false},          // version 255: the layout would be a guess
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.first) != nullptr, c.second) << c.first;
  }
  BMFontConfiguration* counted = load("invalid/invalid_char_count.txt");
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(*counted->getCharacterSet(), (std::set<uint32_t>{10, 32}));
}

TEST(BMFontConfigurationGameFonts, EveryGameFontReads) {
  const std::pair<const char*, int> fonts[] = {
      {"score_fnt.fnt", 93}, {"result_score_current.fnt", 105}, {"result_score_best.fnt", 79}};
  for (const auto& font : fonts) {
    std::string path = test::sourceDir() + "/resources/default/fonts/" + font.first;
    BMFontConfiguration* c = BMFontConfiguration::create(path);
    ASSERT_NE(c, nullptr) << font.first;
    EXPECT_EQ(c->getCommonHeight(), font.second);
    for (uint32_t digit = '0'; digit <= '9'; ++digit) EXPECT_EQ(c->getCharacterSet()->count(digit), 1u);
  }
}

}  // namespace
}  // namespace vane
