#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/foundation/Base64.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/platform/linux/LegacyPreferences.h"
#include "engine/platform/linux/UserDefault.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using test::ScopedEnv;
using test::ScratchDir;
using test::slurp;
namespace fs = std::filesystem;

// Every case gets a fresh preferences folder. The old file's path is fixed
// for the life of the process, so its cache folder is shared and the file
// is removed after each case.
class UserDefaultTest : public ::testing::Test {
 protected:
  static const ScratchDir& cacheHome() {
    static ScratchDir dir;
    return dir;
  }

  void SetUp() override {
    _cacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", cacheHome().path().c_str());
    _configEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", _config.path().c_str());
    UserDefault::destroyInstance();
    _prefs = UserDefault::getInstance();
    _legacyPath = UserDefault::getXMLFilePath();
    ASSERT_FALSE(_legacyPath.empty());
    fs::remove(_legacyPath);
  }

  void TearDown() override {
    UserDefault::destroyInstance();
    fs::remove(_legacyPath);
  }

  std::string prefsPath() const { return _config.path() + "/dotvane/preferences.plist"; }
  ValueMap onDisk() const { return host::PlistIO::readMap(prefsPath()); }

  void writeLegacy(const std::string& text) const {
    std::ofstream out(_legacyPath, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::vector<std::string> legacyKeys() const {
    LegacyPreferences doc;
    const std::string text = slurp(_legacyPath);
    doc.parse(text.data(), text.size());
    return doc.keys();
  }

  // A new store over the same folders, as the next launch would see it.
  UserDefault* reopen() {
    UserDefault::destroyInstance();
    _prefs = UserDefault::getInstance();
    return _prefs;
  }

  ScratchDir _config;
  std::unique_ptr<ScopedEnv> _cacheEnv;
  std::unique_ptr<ScopedEnv> _configEnv;
  UserDefault* _prefs = nullptr;
  std::string _legacyPath;
};

TEST_F(UserDefaultTest, FilesLiveInTheXdgFolders) {
  EXPECT_EQ(_legacyPath, cacheHome().path() + "/dotvane/UserDefault.xml");
  EXPECT_EQ(_prefs->store().path(), prefsPath());
}

TEST_F(UserDefaultTest, AbsentKeysAnswerTheDefaultAndValuesOutliveTheStore) {
  EXPECT_EQ(_prefs->getIntegerForKey("level", 3), 3);
  EXPECT_TRUE(_prefs->getBoolForKey("sound", true));
  EXPECT_EQ(_prefs->getStringForKey("name", "nobody"), "nobody");

  _prefs->setIntegerForKey("level", 7);
  _prefs->setBoolForKey("sound", false);
  _prefs->setStringForKey("name", "Ada & <friends>");
  _prefs->setIntegerForKey("zero", 0);
  EXPECT_EQ(_prefs->getIntegerForKey("level", 3), 7);

  UserDefault* next = reopen();
  EXPECT_EQ(next->getIntegerForKey("level", 3), 7);
  EXPECT_FALSE(next->getBoolForKey("sound", true));
  EXPECT_EQ(next->getStringForKey("name", ""), "Ada & <friends>");
  // A stored 0 is present, so the default does not apply.
  EXPECT_EQ(next->getIntegerForKey("zero", 10), 0);
}

TEST_F(UserDefaultTest, NullOrEmptyKeysAreRefused) {
  _prefs->setIntegerForKey(nullptr, 1);
  _prefs->setIntegerForKey("", 1);
  _prefs->setBoolForKey(nullptr, true);
  _prefs->setStringForKey("", "x");
  EXPECT_TRUE(_prefs->store().values().empty());
  EXPECT_FALSE(fs::exists(prefsPath()));

  writeLegacy("<r><a>1</a></r>");
  EXPECT_EQ(_prefs->getIntegerForKey(nullptr, 5), 5);
  EXPECT_EQ(_prefs->getIntegerForKey("", 5), 5);
  EXPECT_FALSE(_prefs->getBoolForKey(nullptr, false));
  EXPECT_EQ(_prefs->getStringForKey("", "d"), "d");
  EXPECT_EQ(legacyKeys(), std::vector<std::string>{"a"});
}

// The promise is write-through: once a setter returns, the value is on disk.
TEST_F(UserDefaultTest, AValueSurvivesAProcessThatDiesRightAfterTheSet) {
  _prefs->setIntegerForKey("before", 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UserDefault* prefs = UserDefault::getInstance();
    prefs->setIntegerForKey("survivor", 42);
    prefs->setStringForKey("word", "kept");
    prefs->setBoolForKey("flag", true);
    _exit(0);  // no destructors, no flush, no atexit
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  UserDefault* next = reopen();
  EXPECT_EQ(next->getIntegerForKey("survivor", 0), 42);
  EXPECT_EQ(next->getStringForKey("word", ""), "kept");
  EXPECT_TRUE(next->getBoolForKey("flag", false));
  EXPECT_EQ(next->getIntegerForKey("before", 0), 1);
}

TEST_F(UserDefaultTest, DamagedPreferencesAreMovedAsideAtStart) {
  _prefs->setIntegerForKey("a", 1);
  std::ofstream(prefsPath(), std::ios::trunc) << "<plist><dict><key>a</key>";
  UserDefault* next = reopen();
  EXPECT_EQ(next->store().loadState(), host::PreferencesStore::LoadState::MOVED_ASIDE);
  EXPECT_EQ(slurp(next->store().movedAsidePath()), "<plist><dict><key>a</key>");
  EXPECT_EQ(next->getIntegerForKey("a", -1), -1);
  next->setIntegerForKey("a", 2);
  EXPECT_EQ(onDisk().at("a").asInt(), 2);
  EXPECT_EQ(slurp(next->store().movedAsidePath()), "<plist><dict><key>a</key>");
}

// One read of a key from the old file: what it yields, what the new store
// holds afterwards, and which elements stay in the old file.
TEST_F(UserDefaultTest, LegacyValuesMoveOverOnFirstRead) {
  enum Kind { BOOL, INT, STRING };
  struct Case {
    const char* name;
    const char* xml;
    Kind kind;
    const char* expected;  // as text; the default is "default"/-1/false
    bool storedAfter;      // the new store holds the key afterwards
    std::vector<std::string> keptKeys;
  };
  const Case cases[] = {
      {"true flag", "<r><k>true</k><o>1</o></r>", BOOL, "1", true, {"o"}},
      {"other text is false", "<r><k>yes</k><o>1</o></r>", BOOL, "0", true, {"o"}},
      {"digits then letters", "<r><k>12abc</k><o>1</o></r>", INT, "12", true, {"o"}},
      {"letters only", "<r><o>1</o><k>abc</k></r>", INT, "0", true, {"o"}},
      {"sign and spaces", "<r><k>  -8 </k><o>1</o></r>", INT, "-8", true, {"o"}},
      {"past the int range", "<r><k>99999999999</k><o>1</o></r>", INT, "2147483647", true, {"o"}},
      {"entities in a string", "<r><k>a &amp; &lt;b&gt;</k><o>1</o></r>", STRING, "a & <b>", true, {"o"}},
      {"spaces kept in a string", "<r><k> two  words </k><o>1</o></r>", STRING, " two  words ", true, {"o"}},
      {"text in a CDATA section", "<r><k><![CDATA[<raw>]]></k><o>1</o></r>", STRING, "<raw>", true, {"o"}},
      {"empty element", "<r><k/><o>1</o></r>", INT, "-1", false, {"o"}},
      {"elements are not a value", "<r><k><v>5</v></k><o>1</o></r>", INT, "-1", false, {"k", "o"}},
      {"a comment is not a value", "<r><k><!--5-->5</k><o>1</o></r>", INT, "-1", false, {"k", "o"}},
      {"duplicates all go", "<r><k>3</k><o>1</o><k>4</k><k/></r>", INT, "3", true, {"o"}},
      {"first duplicate with text wins", "<r><k><b/></k><k>8</k><o>1</o></r>", INT, "8", true, {"o"}},
      {"stray text after the root", "<r><k>1</k><o>1</o></r>=x></r>=", INT, "1", true, {"o"}},
      {"names compare exactly", "<r><K>3</K><kk>4</kk></r>", INT, "-1", false, {"K", "kk"}},
      {"a bare & after folded line breaks", "<r><k>a\r\nb&c &amp;&d</k><o>1</o></r>", STRING, "a\nb&c &&d", true,
       {"o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    fs::remove(prefsPath());
    reopen();
    writeLegacy(c.xml);
    std::string got;
    switch (c.kind) {
      case BOOL: got = _prefs->getBoolForKey("k", false) ? "1" : "0"; break;
      case INT: got = std::to_string(_prefs->getIntegerForKey("k", -1)); break;
      case STRING: got = _prefs->getStringForKey("k", "default"); break;
    }
    EXPECT_EQ(got, c.expected);
    // A migrated value is on disk before the old file lets it go.
    const ValueMap stored = onDisk();
    EXPECT_EQ(stored.count("k"), c.storedAfter ? 1u : 0u);
    if (c.storedAfter) {
      const DataValue& v = stored.at("k");
      switch (c.kind) {
        case BOOL: EXPECT_EQ(v.getType(), DataValue::Type::BOOLEAN); break;
        case INT: EXPECT_EQ(v.getType(), DataValue::Type::INTEGER); break;
        case STRING: EXPECT_EQ(v.getType(), DataValue::Type::STRING); break;
      }
      EXPECT_EQ(c.kind == STRING ? v.asString() : std::to_string(v.asInt()), c.expected);
    }
    EXPECT_EQ(legacyKeys(), c.keptKeys);
    // The old file is replaced whole: no temporary file is left next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(_legacyPath).parent_path()), fs::directory_iterator()), 1);
  }
}

// A bare '&' after line breaks or references the reader folds (found by
// fuzzing): the rewrite after a migration keeps every other value exactly.
TEST(LegacyPreferences, TheRewriteKeepsEveryValueItKeeps) {
  const std::string base64 =
      "PHI+L24+PG0+YWI8L20+PGJpZz45OTmAgYGBgTk5ODwvYmlnPjxuZWc+DQ0NDQ0NDQ0NDQ0gICAgICAgICAgICAgICAgICAgICAg"
      "ICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgDQ0NDQoNDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NJg0NDTc8"
      "L25lZz4+PG0+YWJjPC9tPjxiaWc+MDCBOTk5OTk4PC9iaWc+PG5lZz4tNzwvbmVnPms+az48bz4xPC9vPms+POtrLz48L3I+";
  unsigned char* decoded = nullptr;
  const int size = base64Decode(reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<unsigned>(base64.size()), &decoded);
  ASSERT_EQ(size, 222);
  const std::string input(reinterpret_cast<const char*>(decoded), static_cast<size_t>(size));
  std::free(decoded);
  LegacyPreferences doc;
  ASSERT_EQ(doc.parse(input.data(), input.size()), LegacyPreferences::Status::OK);
  const std::vector<std::string> keys = doc.keys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(doc.find("neg").text.find('&'), 101u) << "the bare & reads as itself";
  doc.removeAll(keys.front().c_str());
  const std::string text = doc.toText();
  LegacyPreferences again;
  ASSERT_EQ(again.parse(text.data(), text.size()), LegacyPreferences::Status::OK);
  std::vector<std::string> kept;
  for (const std::string& key : keys) {
    if (key != keys.front()) kept.push_back(key);
  }
  ASSERT_EQ(again.keys(), kept);
  for (const std::string& key : again.keys()) {
    SCOPED_TRACE(key);
    EXPECT_EQ(again.find(key.c_str()).text, doc.find(key.c_str()).text);
  }
}

TEST_F(UserDefaultTest, AMovedValueIsReadFromTheNewStoreAfterwards) {
  writeLegacy("<r><k>5</k><o>1</o></r>");
  EXPECT_EQ(_prefs->getIntegerForKey("k", 0), 5);
  _prefs->setIntegerForKey("k", 9);
  EXPECT_EQ(reopen()->getIntegerForKey("k", 0), 9);
}

TEST_F(UserDefaultTest, LegacyEmptyElementFallsBackToTheStoredValue) {
  _prefs->setIntegerForKey("k", 4);
  writeLegacy("<r><k></k><o>1</o></r>");
  EXPECT_EQ(_prefs->getIntegerForKey("k", -1), 4);
  EXPECT_EQ(legacyKeys(), std::vector<std::string>{"o"});
}

// A copy left in the old file after the store took the key (its folder was
// read-only when the copy should have gone) is older than the store's value:
// it must not come back over a record set since.
TEST_F(UserDefaultTest, ACopyLeftInTheOldFileNeverReplacesTheStoredValue) {
  _prefs->setIntegerForKey("best", 1500);
  _prefs->setBoolForKey("on", false);
  writeLegacy("<r><best>900</best><on>true</on><o>1</o></r>");
  EXPECT_EQ(_prefs->getIntegerForKey("best", 0), 1500);
  EXPECT_FALSE(_prefs->getBoolForKey("on", true));
  EXPECT_EQ(onDisk().at("best").asInt(), 1500);
  EXPECT_EQ(reopen()->getIntegerForKey("best", 0), 1500);
  // The stale copies still go, as the move would have taken them.
  EXPECT_EQ(legacyKeys(), std::vector<std::string>{"o"});
  // A key the store never had still moves over from the old file.
  EXPECT_EQ(_prefs->getIntegerForKey("o", 0), 1);
}

TEST_F(UserDefaultTest, SettingAKeyTakesEveryCopyOutOfTheOldFile) {
  writeLegacy("<r><k>1</k><o>1</o><k>2</k></r>");
  _prefs->setIntegerForKey("k", 30);
  EXPECT_EQ(legacyKeys(), std::vector<std::string>{"o"});
  EXPECT_EQ(onDisk().at("k").asInt(), 30);
  EXPECT_EQ(_prefs->getIntegerForKey("k", 0), 30);
}

TEST_F(UserDefaultTest, TheOldFileGoesOnceItHoldsNoEntries) {
  writeLegacy("<settings><flag>true</flag></settings>");
  EXPECT_TRUE(_prefs->getBoolForKey("flag", false));
  EXPECT_TRUE(_prefs->store().objectForKey("flag")->asBool());
  EXPECT_TRUE(legacyKeys().empty());
  ASSERT_TRUE(fs::exists(_legacyPath));
  // The next access finds an empty root and removes the file.
  EXPECT_EQ(_prefs->getIntegerForKey("other", 2), 2);
  EXPECT_FALSE(fs::exists(_legacyPath));
}

TEST_F(UserDefaultTest, UnusableOldFilesAreLeftAloneAndIgnored) {
  const std::string bodies[] = {"", "no markup at all", "<open><never-closed>"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    writeLegacy(body);
    EXPECT_EQ(_prefs->getIntegerForKey("k", 6), 6);
    _prefs->setIntegerForKey("k", 11);
    EXPECT_EQ(_prefs->getIntegerForKey("k", 6), 11);
    EXPECT_EQ(slurp(_legacyPath), body);
    fs::remove(prefsPath());
    reopen();
  }
}

// A truncated old file is read on every access: what is wrong with it is
// said once, naming the file and what becomes of it, and said again only
// once it has read well in between.
TEST_F(UserDefaultTest, ADamagedOldFileIsSaidOnceWithItsNameAndOutcome) {
  writeLegacy("<userDefaultRoot><best>12</be");
  host::OutputCapture capture;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(_prefs->getIntegerForKey("best", 3), 3);
    _prefs->setIntegerForKey("k", i);
  }
  writeLegacy("<r><o>1</o></r>");  // mended: read again
  EXPECT_EQ(_prefs->getIntegerForKey("best", 3), 3);
  writeLegacy("<userDefaultRoot><best>12</be");
  EXPECT_EQ(_prefs->getIntegerForKey("best", 3), 3);
  EXPECT_EQ(_prefs->getIntegerForKey("best", 3), 3);
  const std::string out = capture.finish().out;
  const std::string line = "vane: the old preferences file " + _legacyPath +
                           " is damaged (no document in it): its values are ignored and it is left as it is\n";
  EXPECT_EQ(out, line + line) << out;
}

TEST_F(UserDefaultTest, AnOldValueStaysInTheOldFileUntilTheNewStoreHasIt) {
  const std::string folder = _config.path() + "/dotvane";
  fs::remove_all(folder);  // the new store cannot write now
  writeLegacy("<r><k>5</k><o>1</o></r>");
  EXPECT_EQ(_prefs->getIntegerForKey("k", 0), 5);
  EXPECT_EQ(legacyKeys(), (std::vector<std::string>{"k", "o"}));

  // Read again before the store could write: still only in the old file.
  EXPECT_EQ(_prefs->getIntegerForKey("k", 0), 5);
  EXPECT_EQ(legacyKeys(), (std::vector<std::string>{"k", "o"}));

  fs::create_directories(folder);
  EXPECT_TRUE(_prefs->flush());
  EXPECT_EQ(onDisk().at("k").asInt(), 5);
  // With the value safe, the next read lets the old entry go.
  EXPECT_EQ(_prefs->getIntegerForKey("k", 0), 5);
  EXPECT_EQ(legacyKeys(), std::vector<std::string>{"o"});
}

// Faults that last are said once: a config folder whose place is a file
// (one line naming it, then the preferences live in memory without a word
// per save), and saves that keep failing (one line until a save succeeds).
TEST_F(UserDefaultTest, AFaultThatLastsIsSaidOnce) {
  {
    const std::string file = _config.write("not-a-folder", "x");
    ScopedEnv config("XDG_CONFIG_HOME", file.c_str());
    host::OutputCapture capture;
    UserDefault* prefs = reopen();
    for (int i = 0; i < 3; ++i) prefs->setIntegerForKey("k", i);
    EXPECT_EQ(prefs->getIntegerForKey("k", 0), 2) << "kept in memory";
    const std::string out = capture.finish().out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(file), std::string::npos) << out;
  }
  UserDefault* prefs = reopen();
  prefs->setIntegerForKey("k", 1);
  ASSERT_EQ(onDisk().at("k").asInt(), 1);
  fs::remove(prefsPath());
  fs::create_directory(prefsPath());  // its place is taken: every save fails
  host::OutputCapture capture;
  for (int i = 2; i < 5; ++i) prefs->setIntegerForKey("k", i);
  std::string out = capture.finish().out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  fs::remove(prefsPath());
  host::OutputCapture again;
  prefs->setIntegerForKey("k", 5);  // saved, with what was owed
  fs::remove(prefsPath());
  fs::create_directory(prefsPath());
  prefs->setIntegerForKey("k", 6);
  prefs->setIntegerForKey("k", 7);
  out = again.finish().out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "a new failure after a save is said again:\n" << out;
  fs::remove(prefsPath());
}

}  // namespace
}  // namespace vane
