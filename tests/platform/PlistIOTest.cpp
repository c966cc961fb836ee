#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <fstream>
#include <limits>

#include "engine/platform/host/PlistIO.h"
#include "support/ScratchDir.h"
#include "support/TestData.h"

namespace vane {
namespace host {
namespace {

using Type = DataValue::Type;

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
      "bplist00\xd1\x01\x02",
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

TEST_F(PlistIOTestData, EveryRealFileReadsAsADictionary) {
  const char* files[] = {
      "TestSummaries.plist", "airplay.xml", "sample-app-info.plist", "sample-basic.plist", "sample2.plist",
      "utf8data.xml", "xml-comments.plist", "unusual/s01.plist", "unusual/s03.plist", "unusual/s04.plist",
      "unusual/s11.plist",
  };
  for (const char* file : files) {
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

}  // namespace
}  // namespace host
}  // namespace vane
