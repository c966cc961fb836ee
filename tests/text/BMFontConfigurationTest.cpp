// Bitmap-font files in both forms: what is read, what a damaged file still
// gives, and the shared real fonts read in place.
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

// The char lines come before the page lines (the later page line names the
// image), and the lines end in CRLF as some tools write them.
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

// Builds a configuration from bytes in memory. The path only places the atlas: the page's image
// name is joined to the path's directory, so "first.png" with "/fonts/f.fnt" gives
// "/fonts/first.png". The form is told from the bytes themselves, which is why raw text also goes
// through here.
BMFontConfiguration* fromBytes(const Bytes& bytes, const std::string& path = "/fonts/f.fnt") {
  return BMFontConfiguration::createWithData(bytes.data(), bytes.size(), path);
}

// The same for text, seen as unsigned bytes; both forms take the same path, so the form is never
// chosen from the file name.
BMFontConfiguration* fromText(const std::string& text, const std::string& path = "/fonts/f.fnt") {
  return BMFontConfiguration::createWithData(reinterpret_cast<const unsigned char*>(text.data()), text.size(), path);
}

// What both forms of the fixture font must give. In the text form the later page line (id=0) names
// the image; in the binary form the first page does. Either way the atlas is first.png.
void expectFixtureFont(const BMFontConfiguration& c) {
  EXPECT_EQ(c.getCommonHeight(), 20);
  EXPECT_EQ(c.getAtlasName(), "/fonts/first.png");
  ASSERT_NE(c.getCharacterSet(), nullptr);
  // A set of ids, so the order of the char lines does not matter, and the space counts though its
  // size is zero.
  EXPECT_EQ(*c.getCharacterSet(), (std::set<uint32_t>{32, 65, 86}));
  BMFontDef v;
  ASSERT_TRUE(c.getFontDefinition(86, v));
  EXPECT_EQ(v.rect.origin.x, 10);
  EXPECT_EQ(v.rect.size.width, 8);
  EXPECT_EQ(v.rect.size.height, 16);
  EXPECT_EQ(v.xOffset, -1);
  EXPECT_EQ(v.yOffset, 2);
  EXPECT_EQ(v.xAdvance, 9);
  // Kerning is kept per ordered pair: 65 then 86 gives -2, while 86 then 65 has no entry and gives
  // 0.
  EXPECT_EQ(c.getKerningAmount(65, 86), -2);
  EXPECT_EQ(c.getKerningAmount(86, 65), 0);
  // top, right, bottom, left as the file gives them
  EXPECT_EQ(c.getPadding().top, 1);
  EXPECT_EQ(c.getPadding().right, 2);
  EXPECT_EQ(c.getPadding().bottom, 3);
  EXPECT_EQ(c.getPadding().left, 4);
}

// Reads the text fixture, which covers every kind of line: info, common, chars count, char, page
// and kerning.
TEST(BMFontConfiguration, TextFormReadsEveryLineKind) {
  BMFontConfiguration* c = fromText(kTextFont);
  ASSERT_NE(c, nullptr);
  expectFixtureFont(*c);
  // The character-count line is not a character.
  EXPECT_EQ(c->getFontDefinitions().size(), 3u);
}

// The binary form built from the same values, with one block of an unknown type (9) between them
// that the reader must step over by its size alone.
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

// Three pairs written into one kerning block of 3 x 10 = 30 bytes; each pair must be read at its
// own 10-byte offset.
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
  // The key puts the first id in the upper 16 bits: 40000 << 16 = 2621440000, past INT_MAX
  // (2147483647), so the shift is done unsigned.
  EXPECT_EQ(c->getKerningAmount(40000, 65), 5);
  // Ids beyond 16 bits would share the key of their low bits: left out.
  Bytes file = BinaryFnt().common(10).kerning(0xFFFFFFFFu, 0x12345u, 7).kerning(0xFFFFu, 0x2345u, 3).bytes();
  c = fromBytes(file);
  ASSERT_NE(c, nullptr);
  // Of the two pairs only the one whose ids both fit 16 bits is kept. 0xFFFFFFFF and 0x12345 are
  // dropped rather than folded onto 0xFFFF and 0x2345.
  EXPECT_EQ(c->getKerningCount(), 1u);
  EXPECT_EQ(c->getKerningAmount(0xFFFFu, 0x2345u), 3);
}

// Text as bytes, so text files can go through fromBytes with the binary cases.
Bytes raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One 20-byte chars record.
Bytes charRecord(uint32_t id) {
  // The built file ends with its chars block, so its last 20 bytes are the record alone: id, rect
  // 1,2,3,4, offsets 0,0, advance 5.
  Bytes file = BinaryFnt().character(id, 1, 2, 3, 4, 0, 0, 5).bytes();
  return Bytes(file.end() - 20, file.end());
}

// One damaged input and the characters, line height and kerning count it must still give.
struct ReadCase {
  const char* name;
  Bytes bytes;
  std::set<uint32_t> characters;
  int lineHeight;
  size_t kernings;
};

// What each damaged or unusual file still gives: every read stays inside the
// file, and whatever was read before the damage stays.
TEST(BMFontConfiguration, DamagedFilesKeepWhatReads) {
  // A whole file and then two bytes of a further block header: its type and the first byte of its
  // 4-byte size. The reader stops there and keeps char 65.
  Bytes cutHeader = BinaryFnt().common(10).character(65, 0, 0, 1, 1, 0, 0, 1).bytes();
  cutHeader.push_back(5);
  cutHeader.push_back(20);  // type and half a size
  Bytes overlongLast =
      BinaryFnt().common(10).character(65, 0, 0, 1, 1, 0, 0, 1).character(66, 0, 0, 1, 1, 0, 0, 1).bytes();
  // Two 20-byte records make the last 40 bytes, and the 4-byte little-endian size just before them
  // starts 44 bytes from the end. Its low byte set to 41 claims one byte too many, and the whole
  // block is dropped, as the empty expected set shows.
  overlongLast[overlongLast.size() - 44] = 41;  // the chars block (last) claims one byte more than the file has
  Bytes version2 = BinaryFnt().common(10).character(65, 0, 0, 1, 1, 0, 0, 1).kerning(65, 65, 1).bytes();
  // Byte 3, right after "BMF", is the version. Version 2 is still read, with its char and its
  // kerning pair.
  version2[3] = 2;
  Bytes partialChar = charRecord(65);
  // One full record and 19 bytes, one short of a second record: only the first is read.
  partialChar.resize(partialChar.size() + 19, 0x42);  // most of a second record
  // Among these: a block claiming 11 bytes for 10 present is dropped but keeps the char read
  // before it. A size near 4 GiB must not wrap the read position. A short info block does not stop
  // the blocks after it, while a short common block leaves the line height at 0. A 16-byte kerning
  // block holds one 10-byte pair and 6 bytes left over.
  const ReadCase cases[] = {
      {"only the signature", raw("BMF"), {}, 0, 0},
      {"signature and version", raw("BMF\x03"), {}, 0, 0},
      {"block header cut off", cutHeader, {65}, 10, 0},
      {"last block longer than the file", overlongLast, {}, 10, 0},
      {"block longer than the file after a read one",
       BinaryFnt().common(10).block(4, charRecord(65)).block(5, Bytes(10, 0), 11).bytes(), {65}, 10, 0},
      {"block size near 4 GiB", BinaryFnt().common(12).block(4, Bytes(20, 0), 0xFFFFFFF0u).bytes(), {}, 12, 0},
      {"info block too short", BinaryFnt().block(1, Bytes(10, 0)).common(10).block(4, charRecord(66)).bytes(), {66},
       10, 0},
      {"common block too short", BinaryFnt().block(2, Bytes(1, 10)).block(4, charRecord(66)).bytes(), {66}, 0, 0},
      {"chars block with a partial record", BinaryFnt().common(10).block(4, partialChar).bytes(), {65}, 10, 0},
      {"kerning block with a partial record", BinaryFnt().common(10).block(5, Bytes(16, 0)).bytes(), {}, 10, 1},
      {"binary version 2", version2, {65}, 10, 1},
      {"binary line height 0", BinaryFnt().common(0).character(65, 0, 0, 1, 1, 0, 0, 1).bytes(), {65}, 0, 0},
      {"text line height 0", raw("common lineHeight=0\nchar id=65 x=0 y=0 width=1 height=1\n"), {65}, 0, 0},
      {"text without a common line", raw("char id=65 x=0 y=0 width=1 height=1\n"), {65}, 0, 0},
      {"text with a bad value", raw("common lineHeight=9\nchar id=66 x=abc y=3\nchar id=67\n"), {66, 67}, 9, 0},
      {"text with a bad line height", raw("common lineHeight=x\nchar id=66\n"), {66}, 0, 0},
      {"text without char lines", raw("common lineHeight=12\n"), {}, 12, 0},
  };
  // Every case must still give a configuration, and a character set even when that set is empty.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    BMFontConfiguration* configuration = fromBytes(c.bytes);
    ASSERT_NE(configuration, nullptr);
    ASSERT_NE(configuration->getCharacterSet(), nullptr);
    EXPECT_EQ(*configuration->getCharacterSet(), c.characters);
    EXPECT_EQ(configuration->getCommonHeight(), c.lineHeight);
    EXPECT_EQ(configuration->getKerningCount(), c.kernings);
  }
  // Only an empty input gives nothing; "BMF" alone already gives a configuration.
  EXPECT_EQ(fromBytes({}), nullptr) << "an empty file gives no configuration";
}

TEST(BMFontConfiguration, ValuesThatDoNotScanLeaveTheirFields) {
  BMFontConfiguration* c = fromText(
      "info face=\"x\" padding=5,6,x,8\n"
      "common lineHeight=12\r\n"
      "char id=66 x=abc y=3 width= xadvance=7\r\n"
      "char id=67\ty=4 xadvance=9\r\n"
      "char id=0x41 x=1.5.5\n"  // scans as far as the format reads
      "kerning first=65 second=B amount=1\n"
      "page id=... file=\"a.png\"\n"
      "page id=1 file=\"b.png\"\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getCommonHeight(), 12);
  BMFontDef def;
  ASSERT_TRUE(c->getFontDefinition(66, def));
  EXPECT_EQ(def.rect.origin.x, 0) << "a value that does not scan leaves the new field at zero";
  EXPECT_EQ(def.rect.origin.y, 3);
  EXPECT_EQ(def.rect.size.width, 0);
  EXPECT_EQ(def.xAdvance, 7);
  ASSERT_TRUE(c->getFontDefinition(67, def)) << "tabs and line ends are no part of a value";
  EXPECT_EQ(def.rect.origin.y, 4);
  EXPECT_EQ(def.xAdvance, 9);
  // "id=0x41" scans as the decimal 0 and stops at the x, so the char is stored under id 0.
  ASSERT_TRUE(c->getFontDefinition(0, def));
  // x is scanned as a float: "1.5.5" gives 1.5 and stops at the second dot.
  EXPECT_EQ(def.rect.origin.x, 1.5f);
  // "second=B" does not scan, so the pair is keyed with 65 and 0.
  EXPECT_EQ(c->getKerningAmount(65, 0), 1) << "second keeps its zero";
  EXPECT_EQ(c->getAtlasName(), "/fonts/b.png") << "a later page line replaces an earlier one";
  EXPECT_EQ(c->getPadding().top, 5);
  EXPECT_EQ(c->getPadding().right, 6);
  EXPECT_EQ(c->getPadding().bottom, 0) << "padding values that do not scan stay as they were";
  EXPECT_EQ(c->getPadding().left, 0);
}

TEST(BMFontConfiguration, BinaryBlocksShorterThanTheirFieldsKeepTheRest) {
  // An info block of 9 bytes holds the top and right padding only; a page
  // name running to the end of its block is the whole block.
  Bytes info(9, 0);
  // Bytes 7 and 8 of the info block are the top and right padding. Ending after byte 8 leaves
  // bottom and left at zero.
  info[7] = 3;
  info[8] = 4;
  BMFontConfiguration* c =
      fromBytes(BinaryFnt().block(1, info).common(10).block(3, raw("page.png")).block(4, charRecord(70)).bytes());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getPadding().top, 3);
  EXPECT_EQ(c->getPadding().right, 4);
  EXPECT_EQ(c->getPadding().bottom, 0);
  EXPECT_EQ(c->getAtlasName(), "/fonts/page.png");
  BMFontDef def;
  ASSERT_TRUE(c->getFontDefinition(70, def));
  // The rect and advance written by charRecord: 1,2,3,4 and 5.
  EXPECT_TRUE(def.rect.equals(Rect(1, 2, 3, 4)));
  EXPECT_EQ(def.xAdvance, 5);
}

// getOrLoad reads a path once and then returns the same object for it.
TEST(BMFontConfiguration, CacheKeepsOneConfigurationPerPath) {
  test::ScratchDir dir;
  std::string path = dir.write("a.fnt", kTextFont);
  // Empties the cache first, so the size counts below concern this test alone.
  BMFontConfiguration::purgeCache();
  BMFontConfiguration* first = BMFontConfiguration::getOrLoad(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BMFontConfiguration::getOrLoad(path), first);
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 1u);
  // The atlas is found beside the font file in the scratch directory.
  EXPECT_EQ(first->getAtlasName(), dir.at("first.png"));
  EXPECT_EQ(BMFontConfiguration::getOrLoad(dir.at("missing.fnt")), nullptr);
  // A failed load leaves nothing in the cache.
  EXPECT_EQ(BMFontConfiguration::getCacheSize(), 1u);
  // Retained before the purge so the object outlives it. The purge drops only the cache's own
  // reference, one less than held, and the release below balances the retain.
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

// Definitions are compared index by index, so both forms must keep the chars in the same order.
// Each char's kerning is checked against 'A' (65).
void expectSameFont(const BMFontConfiguration& a, const BMFontConfiguration& b) {
  EXPECT_EQ(a.getCommonHeight(), b.getCommonHeight());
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
  struct Pair {
    const char* text;
    const char* binary;
    bool onePage;  // with more pages, the text form names its last page's image, the binary form its first
  };
  // Pairs with more than one page differ only in the atlas name: the text form names its last
  // page's image ("_1."), the binary form its first ("_0.").
  const Pair pairs[] = {
      {"parse-only/trebuchet-ms-text.fnt", "parse-only/trebuchet-ms-bin.fnt", false},
      {"parse-only/simple.fnt", "parse-only/simple-bin.fnt", true},
      {"parse-only/medium.txt", "parse-only/medium.bin", false},
      {"parse-only/small.txt", "parse-only/small.bin", true},
      {"parse-only/trebuchet-invalid-text.fnt", "parse-only/trebuchet-invalid-bin.fnt", true},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.text);
    BMFontConfiguration* text = load(pair.text);
    BMFontConfiguration* binary = load(pair.binary);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_FALSE(text->getCharacterSet()->empty());
    expectSameFont(*text, *binary);
    if (pair.onePage) {
      EXPECT_EQ(text->getAtlasName(), binary->getAtlasName());
    } else {
      EXPECT_NE(text->getAtlasName().find("_1."), std::string::npos) << text->getAtlasName();
      EXPECT_NE(binary->getAtlasName().find("_0."), std::string::npos) << binary->getAtlasName();
    }
  }
}

TEST(BMFontConfigurationRealFonts, OddFilesRead) {
  VANE_REQUIRE_TESTDATA();
  // A binary file of several pages names its first page's image.
  BMFontConfiguration* c = load("parse-only/multi-page.bin");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->getAtlasName().find("_0."), std::string::npos) << c->getAtlasName();
  c = load("parse-only/simple-spaces.fnt");
  ASSERT_NE(c, nullptr);
  // A page file name with spaces is kept whole.
  EXPECT_EQ(c->getAtlasName(), fontPath("parse-only/simple example with spaces.png"));
  ASSERT_NE(load("parse-only/empty-line-regression-test.fnt"), nullptr);
  ASSERT_NE(load("parse-only/hiero-sample.fnt"), nullptr);
  // char id=-1 reads as the id 0xFFFFFFFF
  c = load("parse-only/trebuchet-invalid-text.fnt");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getCharacterSet()->count(0xFFFFFFFFu), 1u);
}

TEST(BMFontConfigurationRealFonts, BrokenFilesGiveWhatTheyHold) {
  VANE_REQUIRE_TESTDATA();
  struct Case {
    const char* file;
    std::set<uint32_t> characters;
    int lineHeight;
    size_t kernings;
  };
  const Case cases[] = {
      {"invalid/overflow.bin", {10, 32}, 32, 2},          // a common block one byte longer than usual
      {"invalid/underflow.bin", {10, 32}, 32, 1},         // a kerning block of one pair and a part
      {"invalid/unsupported.bin", {10, 32}, 32, 2},       // version 255, read as any other
      {"invalid/no_common.txt", {10, 32}, 0, 2},          // no line height: no atlas (see the font tests)
      {"invalid/invalid_tag.txt", {10, 32}, 32, 2},       // unknown lines are ignored
      {"invalid/invalid_char_count.txt", {10, 32}, 32, 2},  // the count line is not read
      {"invalid/bad_int.txt", {10, 32}, 32, 2},           // "page id=...": the page line reads no id
      {"parse-only/empty.txt", {}, 0, 0},
      {"parse-only/empty.bin", {}, 0, 0},
      {"parse-only/simple-xml.fnt", {}, 0, 0},            // another form: no line reads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BMFontConfiguration* configuration = load(c.file);
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(*configuration->getCharacterSet(), c.characters);
    EXPECT_EQ(configuration->getCommonHeight(), c.lineHeight);
    EXPECT_EQ(configuration->getKerningCount(), c.kernings);
  }
  // "page id=..." reads no id, yet its file still names the atlas.
  BMFontConfiguration* badId = load("invalid/bad_int.txt");
  ASSERT_NE(badId, nullptr);
  EXPECT_EQ(badId->getAtlasName(), fontPath("invalid/small_sheet_0.png"));
  BMFontConfiguration* under = load("invalid/underflow.bin");
  ASSERT_NE(under, nullptr);
  // The one whole pair of the underflowing block is read before the partial one.
  EXPECT_EQ(under->getKerningAmount(10, 32), -2);
}

// The fonts the game ships, read from the source tree: each with its line height and all ten
// digits.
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
