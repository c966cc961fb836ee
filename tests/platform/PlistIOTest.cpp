#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <vector>

#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/platform/host/PlistShape.h"
#include "support/BinaryPlist.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace host {
namespace {

using Type = DataValue::Type;
using test::binaryList;
using test::field;

std::string doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

DataValue parseText(const std::string& text) { return PlistIO::parse(text.data(), text.size()); }

TEST(PlistIORead, ScalarsAndContainersFollowTheConversionTable) {
  const DataValue root = parseText(doc(R"(<dict>
    <key>int</key><integer>5</integer>
    <key>real</key><real>0.5</real>
    <key>yes</key><true/>
    <key>no</key><false/>
    <key>text</key><string>caf&#233; &amp; bar</string>
    <key>blob</key><data>AAEC</data>
    <key>when</key><date>2025-06-15T10:30:00Z</date>
    <key>list</key><array><integer>-3</integer><data>AA==</data><dict><key>k</key><string/></dict></array>
  </dict>)"));
  ASSERT_EQ(root.getType(), Type::MAP);
  const ValueMap& map = root.asValueMap();
  EXPECT_EQ(map.size(), 6u) << "data and date entries are left out";
  EXPECT_EQ(map.at("int").getType(), Type::INTEGER);
  EXPECT_EQ(map.at("int").asInt(), 5);
  EXPECT_EQ(map.at("real").getType(), Type::DOUBLE);
  EXPECT_EQ(map.at("real").asDouble(), 0.5);
  EXPECT_EQ(map.at("yes").getType(), Type::BOOLEAN);
  EXPECT_TRUE(map.at("yes").asBool());
  EXPECT_FALSE(map.at("no").asBool());
  EXPECT_EQ(map.at("text").getType(), Type::STRING);
  EXPECT_EQ(map.at("text").asString(), "caf\xc3\xa9 & bar");
  const ValueVector& list = map.at("list").asValueVector();
  ASSERT_EQ(list.size(), 2u) << "the data element of the array is skipped";
  EXPECT_EQ(list[0].asInt(), -3);
  ASSERT_EQ(list[1].getType(), Type::MAP);
  EXPECT_EQ(list[1].asValueMap().at("k").getType(), Type::STRING);
  EXPECT_EQ(list[1].asValueMap().at("k").asString(), "");
}

TEST(PlistIORead, IntegersKeepTheirLow32Bits) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"0", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int>::min()},
      {"4294967301", 5},
      {"-1", -1},
      {"-2147483649", 2147483647},
      {" 42\n", 42},
      {"+7", 7},
      {"0x10", 16},
      {"010", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DataValue v = parseText(doc(std::string("<integer>") + c.text + "</integer>"));
    ASSERT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), c.expected);
  }
}

TEST(PlistIORead, MalformedDocumentsReadAsNothing) {
  const char* cases[] = {
      "",
      "not xml at all",
      "<plist><dict><key>a</key><string>never closed</dict></plist>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>value without key</string></dict></plist>",
      "<plist><dict><key>a</key><bogus>x</bogus></dict></plist>",
      "<plist><integer>twelve</integer></plist>",
      "<plist><integer></integer></plist>",
      "<plist><integer>99999999999999999999999</integer></plist>",
      "<plist><real>1.5x</real></plist>",
      "<plist><string>a<b/>c</string></plist>",
      "<plist><array>loose text</array></plist>",
      "<plist><dict/><dict/></plist>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseText(text).getType(), Type::NONE);
  }
}

ValueMap everyType() {
  ValueMap inner;
  inner["deep"] = DataValue(ValueVector{DataValue(1), DataValue("two")});
  ValueMapIntKey intKeys;
  intKeys[3] = DataValue(3);
  ValueMap map;
  map["int"] = DataValue(-42);
  map["float"] = DataValue(0.1f);
  map["double"] = DataValue(1.0 / 3.0);
  map["true"] = DataValue(true);
  map["false"] = DataValue(false);
  map["string"] = DataValue(std::string(" <a & b>\r\n\t\x01 \xe2\x9c\x93 "));
  map["empty string"] = DataValue("");
  map["spaces"] = DataValue("   ");
  map["map"] = DataValue(inner);
  map["empty map"] = DataValue(ValueMap());
  map["vector"] = DataValue(ValueVector{DataValue(2.5), DataValue(), DataValue(static_cast<unsigned char>(7)),
                                        DataValue(intKeys), DataValue(false)});
  map["none"] = DataValue();
  map["byte"] = DataValue(static_cast<unsigned char>(9));
  map["int keys"] = DataValue(intKeys);
  map["key <&> with markup"] = DataValue(1);
  return map;
}

TEST(PlistIOWrite, EveryTypeRoundTripsWithTheDocumentedExceptions) {
  const DataValue back = parseText(PlistIO::toXml(DataValue(everyType())));
  ASSERT_EQ(back.getType(), Type::MAP);
  const ValueMap& map = back.asValueMap();
  EXPECT_EQ(map.count("none"), 0u);
  EXPECT_EQ(map.count("byte"), 0u);
  EXPECT_EQ(map.count("int keys"), 0u);
  EXPECT_EQ(map.size(), 12u);

  EXPECT_EQ(map.at("int").getType(), Type::INTEGER);
  EXPECT_EQ(map.at("int").asInt(), -42);
  // A FLOAT is written as a number and comes back as a DOUBLE of the same value.
  EXPECT_EQ(map.at("float").getType(), Type::DOUBLE);
  EXPECT_EQ(map.at("float").asFloat(), 0.1f);
  EXPECT_EQ(map.at("double").asDouble(), 1.0 / 3.0);
  EXPECT_EQ(map.at("true").getType(), Type::BOOLEAN);
  EXPECT_TRUE(map.at("true").asBool());
  EXPECT_FALSE(map.at("false").asBool());
  EXPECT_EQ(map.at("string").asString(), std::string(" <a & b>\r\n\t\x01 \xe2\x9c\x93 "));
  EXPECT_EQ(map.at("empty string").getType(), Type::STRING);
  EXPECT_EQ(map.at("empty string").asString(), "");
  EXPECT_EQ(map.at("spaces").asString(), "   ");
  EXPECT_EQ(map.at("key <&> with markup").asInt(), 1);
  EXPECT_EQ(map.at("empty map").getType(), Type::MAP);
  EXPECT_TRUE(map.at("empty map").asValueMap().empty());

  const ValueVector& deep = map.at("map").asValueMap().at("deep").asValueVector();
  ASSERT_EQ(deep.size(), 2u);
  EXPECT_EQ(deep[0].asInt(), 1);
  EXPECT_EQ(deep[1].asString(), "two");

  const ValueVector& vector = map.at("vector").asValueVector();
  ASSERT_EQ(vector.size(), 2u) << "NONE, BYTE and integer-keyed elements are left out";
  EXPECT_EQ(vector[0].asDouble(), 2.5);
  EXPECT_EQ(vector[1].getType(), Type::BOOLEAN);
}

TEST(PlistIOWrite, NonFiniteRealsRoundTrip) {
  ValueVector values{DataValue(std::numeric_limits<double>::infinity()),
                     DataValue(-std::numeric_limits<double>::infinity()),
                     DataValue(std::numeric_limits<double>::quiet_NaN())};
  const DataValue back = parseText(PlistIO::toXml(DataValue(values)));
  ASSERT_EQ(back.getType(), Type::VECTOR);
  const ValueVector& v = back.asValueVector();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].asDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(v[1].asDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(v[2].asDouble()));
}

TEST(PlistIOWrite, FilesAreReplacedWholeOrNotAtAll) {
  test::ScratchDir dir;
  const std::string path = dir.write("prefs.plist", "old contents");
  ValueMap map;
  map["score"] = DataValue(12);
  ASSERT_TRUE(PlistIO::writeFile(DataValue(map), path));
  EXPECT_EQ(PlistIO::readMap(path).at("score").asInt(), 12);

  // Failures: a missing folder, a folder in the way, no file name.
  EXPECT_FALSE(PlistIO::writeFile(DataValue(map), dir.at("missing/prefs.plist")));
  dir.mkdir("occupied");
  EXPECT_FALSE(PlistIO::writeFile(DataValue(map), dir.at("occupied")));
  EXPECT_FALSE(PlistIO::writeFile(DataValue(map), dir.path() + "/"));

  // No temporary files are left behind.
  std::vector<std::string> names;
  DIR* d = opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"occupied", "prefs.plist"}));
}

TEST(PlistIO, WhitespaceAroundCDataSectionsIsKept) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"<string>\n  <![CDATA[a]]>\n</string>", "\n  a\n"},
      {"<string><![CDATA[a]]> \t <![CDATA[b]]></string>", "a \t b"},
      {"<string>x <![CDATA[<![CDATA[]]></string>", "x <![CDATA["},
      {"<string><!-- <![CDATA[ --> <![CDATA[c]]></string>", " c"},
      {"<string>  </string>", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string doc = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">") + c.body + "</plist>";
    const DataValue v = PlistIO::parse(doc.data(), doc.size(), "case");
    ASSERT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asString(), c.expected);
  }
  // In a container the moved whitespace is still stray text, as before.
  const std::string dict = "<plist><dict> <![CDATA[x]]></dict></plist>";
  EXPECT_EQ(PlistIO::parse(dict.data(), dict.size(), "dict").getType(), Type::NONE);
}

class PlistIOTestData : public ::testing::Test {
 protected:
  void SetUp() override { VANE_REQUIRE_TESTDATA(); }
  static ValueMap mapOf(const std::string& relative) {
    const DataValue root = PlistIO::readFile(test::testDataPath("plist/" + relative));
    EXPECT_EQ(root.getType(), Type::MAP) << relative;
    return root.getType() == Type::MAP ? root.asValueMap() : ValueMap();
  }
};

// Every well-formed file of the shared property lists.
const char* const kRealFiles[] = {
    "TestSummaries.plist", "airplay.xml", "sample-app-info.plist", "sample-basic.plist", "sample2.plist",
    "utf8data.xml", "xml-comments.plist", "unusual/s01.plist", "unusual/s03.plist", "unusual/s04.plist",
    "unusual/s11.plist",
};

TEST_F(PlistIOTestData, EveryRealFileReadsAsADictionary) {
  for (const char* file : kRealFiles) {
    SCOPED_TRACE(file);
    mapOf(file);
  }
}

TEST_F(PlistIOTestData, ValuesOfTheRealFiles) {
  const ValueMap basic = mapOf("sample-basic.plist");
  EXPECT_EQ(basic.at("Name").asString(), "plist.js");
  EXPECT_EQ(basic.at("Version").asDouble(), 3.1);
  EXPECT_EQ(basic.at("Stars").asInt(), 500);
  EXPECT_TRUE(basic.at("IsOpenSource").asBool());
  EXPECT_EQ(basic.at("Keywords").asValueVector().size(), 4u);

  const ValueMap info = mapOf("sample-app-info.plist");
  EXPECT_EQ(info.count("BuildDate"), 0u) << "dates are left out";
  EXPECT_FALSE(info.at("NSAppTransportSecurity").asValueMap().at("NSAllowsArbitraryLoads").asBool());

  EXPECT_TRUE(mapOf("utf8data.xml").empty()) << "data entries are left out";

  const ValueMap airplay = mapOf("airplay.xml");
  EXPECT_EQ(airplay.at("rate").getType(), Type::DOUBLE);
  EXPECT_EQ(airplay.at("rate").asDouble(), 1.0);
  EXPECT_EQ(airplay.at("duration").asDouble(), 5555.0495000000001);
  EXPECT_EQ(airplay.at("loadedTimeRanges").asValueVector().at(0).asValueMap().at("start").asDouble(), 0.0);

  const ValueMap sample2 = mapOf("sample2.plist");
  const ValueVector& menu = sample2.at("PopupMenu").asValueVector();
  ASSERT_EQ(menu.size(), 3u);
  // Exactly as written: the indentation before the CDATA section, the
  // section as it stands (its entities unexpanded), the newline after it.
  const std::string key = menu[2].asValueMap().at("Key").asString();
  const std::string head = "\n        \n        #import &lt;Cocoa/Cocoa.h&gt;\n";
  EXPECT_EQ(key.substr(0, head.size()), head);
  EXPECT_EQ(key.substr(key.size() - 4), "\n}\n\n") << key;

  EXPECT_EQ(mapOf("xml-comments.plist").size(), 5u);
  EXPECT_EQ(mapOf("unusual/s01.plist").at("copyright").asString(), "\xc2\xa9");
  EXPECT_EQ(mapOf("unusual/s03.plist").at("").asString(), "value");
  EXPECT_EQ(mapOf("unusual/s04.plist").at("").asString(), "value");
  EXPECT_EQ(mapOf("unusual/s11.plist").at("test").asString(), "libplist") << "the last repeated key wins";
}

TEST_F(PlistIOTestData, DeeplyNestedFileKeepsItsDepth) {
  const ValueMap root = mapOf("TestSummaries.plist");
  // Walk down through the first container at every level.
  int depth = 0;
  const DataValue* v = nullptr;
  DataValue top(root);
  v = &top;
  while (true) {
    const DataValue* next = nullptr;
    if (v->getType() == Type::MAP) {
      for (const auto& entry : v->asValueMap()) {
        if (entry.second.getType() == Type::MAP || entry.second.getType() == Type::VECTOR) next = &entry.second;
      }
    } else if (v->getType() == Type::VECTOR) {
      for (const DataValue& item : v->asValueVector()) {
        if (item.getType() == Type::MAP || item.getType() == Type::VECTOR) {
          next = &item;
          break;
        }
      }
    }
    if (!next) break;
    v = next;
    ++depth;
  }
  EXPECT_GT(depth, 20);
}

TEST_F(PlistIOTestData, MalformedFileReadsAsAnEmptyMap) {
  EXPECT_EQ(PlistIO::readFile(test::testDataPath("plist/invalid/sample-malformed.plist")).getType(), Type::NONE);
  EXPECT_TRUE(PlistIO::readMap(test::testDataPath("plist/invalid/sample-malformed.plist")).empty());
}

TEST(PlistIORead, RootOfTheWrongKindReadsEmpty) {
  test::ScratchDir dir;
  const std::string arrayFile = dir.write("a.plist", doc("<array><integer>1</integer></array>"));
  const std::string dictFile = dir.write("d.plist", doc("<dict><key>k</key><integer>1</integer></dict>"));
  EXPECT_TRUE(PlistIO::readMap(arrayFile).empty());
  EXPECT_EQ(PlistIO::readVector(arrayFile).size(), 1u);
  EXPECT_TRUE(PlistIO::readVector(dictFile).empty());
  EXPECT_EQ(PlistIO::readMap(dictFile).size(), 1u);
  EXPECT_TRUE(PlistIO::readMap(dir.path()).empty()) << "a folder is not a property list";
  EXPECT_TRUE(PlistIO::readMap(dir.at("missing.plist")).empty());
}

// The binary form of an XML document, made by libplist; empty when libplist
// cannot read the XML.
std::string binaryOf(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  if (!root) return {};
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  std::string out(bytes ? bytes : "", length);
  plist_to_bin_free(bytes);
  return out;
}

// Two values read alike: the same kind at the root and the same document
// when written (keys sorted, reals exact).
void expectSameValue(const DataValue& binary, const DataValue& xml) {
  EXPECT_EQ(binary.getType(), xml.getType());
  EXPECT_EQ(PlistIO::toXml(binary), PlistIO::toXml(xml));
}

TEST(PlistIOBinary, ReadsAsItsXmlTwin) {
  const char* bodies[] = {
      // Every kind of the table; data and dates are left out at every depth.
      R"(<dict>
        <key>int</key><integer>5</integer>
        <key>real</key><real>0.5</real>
        <key>third</key><real>0.33333333333333331</real>
        <key>yes</key><true/>
        <key>no</key><false/>
        <key>text</key><string>caf&#233; &amp; &#x2713; bar</string>
        <key>ascii</key><string>plain</string>
        <key>empty</key><string></string>
        <key>blob</key><data>AAEC</data>
        <key>when</key><date>2025-06-15T10:30:00Z</date>
        <key>list</key><array><integer>-3</integer><data>AA==</data><dict><key>k</key><string/></dict></array>
        <key>none</key><dict/>
      </dict>)",
      // Integers of every width keep their low 32 bits.
      "<array><integer>0</integer><integer>-1</integer><integer>2147483648</integer>"
      "<integer>4294967301</integer><integer>1099511627776</integer><integer>-2147483649</integer>"
      "<integer>9223372036854775807</integer><integer>18446744073709551615</integer></array>",
      "<array><array><array/></array><date>2025-06-15T10:30:00Z</date><real>-1e300</real></array>",
      "<string>a root that is no container</string>",
      "<integer>70000</integer>",
      "<data>AAEC</data>",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string xml = doc(body);
    const std::string binary = binaryOf(xml);
    ASSERT_EQ(binary.compare(0, 8, "bplist00"), 0);
    expectSameValue(PlistIO::parse(binary.data(), binary.size(), "binary"), parseText(xml));
  }
  const std::string binary = binaryOf(doc("<integer>4294967301</integer>"));
  EXPECT_EQ(PlistIO::parse(binary.data(), binary.size()).asInt(), 5);
}

TEST(PlistIOBinary, FilesReadThroughTheSameReaders) {
  test::ScratchDir dir;
  const std::string file = dir.write("b.plist", binaryOf(doc("<dict><key>k</key><integer>7</integer></dict>")));
  EXPECT_EQ(PlistIO::readMap(file).at("k").asInt(), 7);
  EXPECT_TRUE(PlistIO::readVector(file).empty());
}

// A damaged binary list reads as nothing, and says so once, naming it.
TEST(PlistIOBinary, DamagedListsAreRefusedWithOneLine) {
  const std::string good = binaryOf(doc(
      "<dict><key>name</key><string>value</string><key>list</key><array><integer>1</integer>"
      "<integer>2</integer></array></dict>"));
  ASSERT_GT(good.size(), 40u);
  std::string badOffsetSize = good;
  badOffsetSize[badOffsetSize.size() - 26] = 9;  // offsets of 9 bytes
  std::string refOutOfRange = good;
  refOutOfRange[8 + 1] = 0x7f;  // the root's first key is an object that does not exist
  std::string topPastEnd = good;
  topPastEnd[topPastEnd.size() - 9] = 0x7f;  // the root object is past the table
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"without its trailer", good.substr(0, good.size() - 32)},
      {"magic alone", "bplist00"},
      {"other version", "bplist01" + good.substr(8)},
      {"bad offset size", badOffsetSize},
      {"reference out of range", refOutOfRange},
      {"root past the table", topPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputCapture capture;
    const DataValue v = PlistIO::parse(c.bytes.data(), c.bytes.size(), c.name);
    const OutputCapture::Caught caught = capture.finish();
    EXPECT_EQ(v.getType(), Type::NONE);
    EXPECT_EQ(std::count(caught.out.begin(), caught.out.end(), '\n'), 1) << caught.out;
    EXPECT_NE(caught.out.find(std::string("property list ") + c.name + " is a damaged binary list"),
              std::string::npos)
        << caught.out;
    EXPECT_EQ(caught.err, "");
  }
}

// An array of `count` references to object `target`.
std::string arrayOf(int count, uint16_t target) {
  std::string a(1, static_cast<char>(0xa0 | count));
  for (int i = 0; i < count; ++i) a += {static_cast<char>(target >> 8), static_cast<char>(target & 0xff)};
  return a;
}

// Reads `bytes` named `name`: nothing, and one line saying it is refused.
void expectRefused(const char* name, const std::string& bytes) {
  SCOPED_TRACE(name);
  OutputCapture capture;
  const DataValue v = PlistIO::parse(bytes.data(), bytes.size(), name);
  const OutputCapture::Caught caught = capture.finish();
  EXPECT_EQ(v.getType(), Type::NONE);
  EXPECT_EQ(std::count(caught.out.begin(), caught.out.end(), '\n'), 1) << caught.out;
  EXPECT_NE(caught.out.find(std::string("property list ") + name + " is refused"), std::string::npos) << caught.out;
}

// libplist builds an object once per reference to it and recurses per
// level: such lists are refused before it sees them, with one line.
TEST(PlistIOBinary, ListsThatExpandBeyondReasonAreRefused) {
  std::vector<std::string> doubling;  // 40 arrays, each holding the next twice: 2^40 values
  for (int i = 0; i < 40; ++i) doubling.push_back(arrayOf(2, static_cast<uint16_t>(i + 1)));
  doubling.push_back("\x10\x01");
  std::vector<std::string> deep;  // 600 arrays, each inside the one before
  for (int i = 0; i < 600; ++i) deep.push_back(arrayOf(1, static_cast<uint16_t>(i + 1)));
  deep.push_back("\x10\x01");
  std::vector<std::string> wide;  // 17 arrays, each holding the next twice: 2^18 values from 300 bytes
  for (int i = 0; i < 17; ++i) wide.push_back(arrayOf(2, static_cast<uint16_t>(i + 1)));
  wide.push_back("\x10\x01");
  std::vector<std::string> fine;  // shared values short of the limits read in full
  for (int i = 0; i < 12; ++i) fine.push_back(arrayOf(2, static_cast<uint16_t>(i + 1)));
  fine.push_back("\x10\x07");
  const struct {
    const char* name;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"doubling", binaryList(doubling), true},
      // Found by fuzzing: libplist's XML writer took minutes over such a list.
      {"doubling to 2^18", binaryList(wide), true},
      {"deep", binaryList(deep), true},
      {"cycle", binaryList({arrayOf(1, 1), arrayOf(1, 0)}), true},
      {"nul in a key", binaryList({std::string("\xd1\x00\x01\x00\x02", 5), std::string("\x53k\0y", 4), "\x09"}), true},
      {"nul in a string", binaryList({std::string("\x62\x00a\x00\x00", 5)}), true},
      {"shared", binaryList(fine), false},
  };
  for (const auto& c : cases) {
    if (c.refused) {
      expectRefused(c.name, c.bytes);
      continue;
    }
    SCOPED_TRACE(c.name);
    OutputCapture capture;
    const DataValue v = PlistIO::parse(c.bytes.data(), c.bytes.size(), c.name);
    const OutputCapture::Caught caught = capture.finish();
    ASSERT_EQ(v.getType(), Type::VECTOR) << caught.out;
    const DataValue* leaf = &v;
    for (int i = 0; i < 12; ++i) leaf = &leaf->asValueVector().at(1);
    EXPECT_EQ(leaf->asInt(), 7);
    EXPECT_EQ(caught.out, "");
  }
}

// An array of `count` references of `refSize` bytes to object `target`.
std::string wideArrayOf(int count, uint64_t target, int refSize) {
  std::string a(1, static_cast<char>(0xa0 | count));
  for (int i = 0; i < count; ++i) a += field(target, refSize);
  return a;
}

// libplist reads a field wider than eight bytes (a length, an offset, a
// reference) by its last eight bytes: the shapes refused above are refused
// just the same when written with such fields, and a sound list written
// with them still reads.
TEST(PlistIOBinary, FieldsWiderThanEightBytesAreFollowedLikeAnyOther) {
  const std::string okKey = std::string("\x6f\x14", 2) + field(2, 16) + std::string("\0o\0k", 4);
  std::vector<std::string> deep;  // 100,000 arrays, each inside the one before, by 16-byte references
  for (int i = 0; i < 100000; ++i) deep.push_back(wideArrayOf(1, i + 1, 16));
  deep.push_back("\x09");
  std::vector<std::string> doubling;  // 40 arrays, each holding the next twice: 2^40 values
  for (int i = 0; i < 40; ++i) doubling.push_back(wideArrayOf(2, i + 1, 16));
  doubling.push_back("\x10\x01");
  // One text of 64 KiB, shared 2,000 times: 128 MiB once copied per reference.
  std::string sharedText = std::string("\xaf\x11", 2) + field(2000, 2);
  for (int i = 0; i < 2000; ++i) sharedText += field(1, 2);
  const std::string bigText = std::string("\x5f\x12", 2) + field(65536, 4) + std::string(65536, 'x');
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"nul key, 16-byte length", test::binaryListWithNulKey()},
      {"nul key, 16-byte offsets", binaryList({"\xd1\x01\x02", std::string("\x62\0a\0\0", 5), "\x09"}, 16, 1)},
      {"nul key, 16-byte references",
       binaryList({std::string("\xd1", 1) + field(1, 16) + field(2, 16), std::string("\x62\0a\0\0", 5), "\x09"}, 4, 16)},
      {"deep, 16-byte references", binaryList(deep, 4, 16)},
      {"doubling, 16-byte references", binaryList(doubling, 4, 16)},
      {"shared text", binaryList({sharedText, bigText})},
  };
  for (const auto& c : refused) expectRefused(c.name, c.bytes);
  const std::string sound =
      binaryList({std::string("\xd1", 1) + field(1, 16) + field(2, 16), okKey, "\x10\x07"}, 16, 16);
  OutputCapture capture;
  const DataValue v = PlistIO::parse(sound.data(), sound.size(), "sound");
  EXPECT_EQ(capture.finish().out, "");
  ASSERT_EQ(v.getType(), Type::MAP);
  EXPECT_EQ(v.asValueMap().at("ok").asInt(), 7);
}

// `list` with entry `index` of its offset table pointing at `offset`, and
// its first byte made `lead` when that is not 0 (for entries wider than
// eight bytes: a byte libplist skips).
std::string withOffset(std::string list, uint64_t index, uint64_t offset, char lead = 0) {
  const size_t trailer = list.size() - 32;
  const int offsetSize = list[trailer + 6];
  uint64_t table = 0;
  for (size_t i = 0; i < 8; ++i) table = (table << 8) | static_cast<unsigned char>(list[trailer + 24 + i]);
  list.replace(table + index * offsetSize, offsetSize, field(offset, offsetSize));
  if (lead) list[table + index * offsetSize] = lead;
  return list;
}

std::string corpusFile(const char* name) {
  return test::slurp(std::string(VANE_SOURCE_DIR) + "/fuzz/corpus/plist/" + name);
}

// Where libplist would read something other than what was written, the
// list is refused rather than followed: fields wider than eight bytes whose
// leading bytes (which libplist skips) are not zero, and objects inside the
// header, which libplist reads from the letters of "bplist00". Found by
// fuzzing: a key at offset 3 read as UTF-16 text running over the root
// dictionary's bytes, a NUL among them, and libplist asserted on it.
TEST(PlistIOBinary, ListsLibplistWouldReadOtherwiseAreRefused) {
  const std::string dict = std::string("\xd1\x01\x02", 3);
  const std::string nulKey = std::string("\x62\0a\0\0", 5);
  // Length 2, with a 1 in the leading bytes libplist skips.
  std::string wideLength = field(2, 16);
  wideLength[0] = 1;
  std::string wideRef = field(1, 16);
  wideRef[3] = 1;
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"found key inside the header", corpusFile("nul-key-inside-header.bplist"), "inside the file's header"},
      {"found key inside the header, 16-byte fields", corpusFile("nul-key-inside-header-2.bplist"),
       "inside the file's header"},
      {"key at offset 3", withOffset(binaryList({dict, "\x51k", "\x09"}, 1, 1), 1, 3), "inside the file's header"},
      {"value at offset 0", withOffset(binaryList({dict, "\x51k", "\x09"}, 1, 1), 2, 0), "inside the file's header"},
      {"unreached object inside the header", withOffset(binaryList({"\x09", "\x09"}), 1, 5),
       "inside the file's header"},
      {"length wider than 64 bits", binaryList({dict, std::string("\x5f\x14", 2) + wideLength + "ok", "\x09"}, 1, 1),
       "wider than 64 bits"},
      {"reference wider than 64 bits",
       binaryList({std::string("\xd1", 1) + wideRef + field(2, 16), "\x51k", "\x09"}, 4, 16), "wider than 64 bits"},
      {"offset wider than 64 bits", withOffset(binaryList({dict, "\x51k", "\x09"}, 16, 1), 1, 11, 1),
       "wider than 64 bits"},
      // Text holding a NUL is found wherever the offset table lists it,
      // whichever container refers to it.
      {"nul text no container reaches", binaryList({"\x09", nulKey}), "NUL character"},
  };
  for (const auto& c : cases) {
    const std::string& bytes = c.bytes;
    expectRefused(c.name, bytes);
    std::string reason;
    EXPECT_EQ(PlistShape::binary(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &reason),
              PlistShape::Verdict::REFUSED);
    EXPECT_NE(reason.find(c.why), std::string::npos) << c.name << ": " << reason;
  }
  // The same lists written as libplist reads them read as they should.
  const std::string sound = binaryList(
      {std::string("\xd1", 1) + field(1, 16) + field(2, 16), std::string("\x5f\x14", 2) + field(2, 16) + "ok", "\x09"},
      16, 16);
  EXPECT_TRUE(PlistIO::parse(sound.data(), sound.size()).asValueMap().at("ok").asBool());
}

// libplist asserts when its key getters meet a key holding a NUL, and its
// dictionary iterator asks one when given somewhere to put the key: the
// engine walks a tree without them, so even a tree the shape check would
// have refused is walked without stopping the process.
TEST(PlistIOBinary, KeysAreReadWithoutLibplistsAssertingGetters) {
  const std::string found = corpusFile("nul-key-inside-header.bplist");
  plist_t root = nullptr;
  plist_from_bin(found.data(), static_cast<uint32_t>(found.size()), &root);
  ASSERT_NE(root, nullptr);
  const PlistIO::Tree tree(root);
  std::vector<std::string> keys;
  PlistIO::forEachEntry(tree.get(), [&keys](const char* key, void* node) {
    ASSERT_NE(key, nullptr);
    keys.push_back(key);
    EXPECT_EQ(plist_get_node_type(node), PLIST_BOOLEAN);
  });
  // The UTF-16 text from offset 3 up to its first NUL unit.
  EXPECT_EQ(keys, (std::vector<std::string>{"\xe7\x8d\xb4\xe3\x80\xb0\xed\x84\x81\xc9\xaf\xe1\x90\x80"}));

  // Keys the XML writer escapes come back as they were.
  const std::string binary = binaryOf(doc("<dict><key>a&lt;b&amp;c&gt;d</key><integer>3</integer>"
                                          "<key>&amp;lt;</key><integer>4</integer></dict>"));
  const ValueMap map = PlistIO::parse(binary.data(), binary.size()).asValueMap();
  EXPECT_EQ(map.at("a<b&c>d").asInt(), 3);
  EXPECT_EQ(map.at("&lt;").asInt(), 4);
  EXPECT_EQ(map.size(), 2u);
}

// The leaderboard reader hands XML to libplist, whose parser and writer
// recurse per level: nesting deeper than the engine's own XML reader takes
// is refused first. Both readers agree at the limit.
TEST(PlistIOXml, NestingDeeperThanTheReaderTakesIsRefusedBeforeLibplist) {
  auto nested = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<array>";
    body += "<integer>1</integer>";
    for (int i = 0; i < levels; ++i) body += "</array>";
    return doc(body);
  };
  // <plist> and the innermost <integer> are elements too.
  const int deepest = PlistShape::maxXmlDepth() - 2;
  const std::string atLimit = nested(deepest);
  EXPECT_EQ(parseText(atLimit).getType(), Type::VECTOR);
  EXPECT_NE(PlistIO::parseTree(atLimit.data(), atLimit.size()), nullptr);
  const std::string beyond = nested(deepest + 1);
  EXPECT_EQ(parseText(beyond).getType(), Type::NONE);
  std::string refusal;
  EXPECT_EQ(PlistIO::parseTree(beyond.data(), beyond.size(), nullptr, &refusal), nullptr);
  EXPECT_NE(refusal.find("nest deeper than"), std::string::npos) << refusal;
  // A binary list may nest as deep as its XML form can, and no deeper: what
  // reads is written as XML that reads back (found by fuzzing: a list 200
  // deep read, and its rewrite did not).
  auto binaryNested = [](int levels) {
    std::vector<std::string> chain;
    for (int i = 0; i < levels; ++i) chain.push_back(arrayOf(1, static_cast<uint16_t>(i + 1)));
    chain.push_back("\x10\x01");
    return binaryList(chain);
  };
  const std::string binaryAtLimit = binaryNested(PlistShape::kMaxBinaryDepth);
  const DataValue read = PlistIO::parse(binaryAtLimit.data(), binaryAtLimit.size());
  ASSERT_EQ(read.getType(), Type::VECTOR);
  const std::string rewritten = PlistIO::toXml(read);
  expectSameValue(parseText(rewritten), read);
  const std::string binaryBeyond = binaryNested(PlistShape::kMaxBinaryDepth + 1);
  EXPECT_EQ(PlistIO::parse(binaryBeyond.data(), binaryBeyond.size()).getType(), Type::NONE);
  // Tags that close out of order, and markup that is no element, are told apart.
  const std::string crossed = doc("<dict><array></dict></array>");
  EXPECT_EQ(PlistIO::parseTree(crossed.data(), crossed.size(), nullptr, &refusal), nullptr);
  std::string quiet = "<!DOCTYPE plist><!-- <array> --><plist><dict><key>a&gt;</key><string><![CDATA[<array>]]></string>"
                      "<key>b</key><string x=\"<array>\"/></dict></plist>";
  EXPECT_NE(PlistIO::parseTree(quiet.data(), quiet.size()), nullptr);
}

TEST_F(PlistIOTestData, RealFilesReadAsTheirBinaryTwins) {
  for (const char* file : kRealFiles) {
    SCOPED_TRACE(file);
    const std::string xml = test::slurp(test::testDataPath(std::string("plist/") + file));
    const std::string binary = binaryOf(xml);
    ASSERT_FALSE(binary.empty());
    const DataValue fromBinary = PlistIO::parse(binary.data(), binary.size(), file);
    ASSERT_EQ(fromBinary.getType(), Type::MAP);
    expectSameValue(fromBinary, PlistIO::parse(xml.data(), xml.size(), file));
  }
}

}  // namespace
}  // namespace host
}  // namespace vane
