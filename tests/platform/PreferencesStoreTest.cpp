#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/platform/host/PlistIO.h"
#include "engine/platform/host/PreferencesStore.h"
#include "support/BinaryPlist.h"
#include "support/ScratchDir.h"
#include "support/StoppedLockHolder.h"

namespace vane {
namespace host {
namespace {

using test::ScratchDir;
using test::slurp;
namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char* const kValidFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>"
    "<key>count</key><integer>4</integer>"
    "<key>on</key><true/>"
    "<key>name</key><string>a &lt;b&gt;</string>"
    "<key>ratio</key><real>0.5</real>"
    "</dict></plist>\n";

// Writes killed mid-way leave "<file>.XXXXXX" behind; opening the store
// removes its own old ones and nothing else.
TEST(PreferencesStore, OpeningRemovesOnlyItsOwnStaleTemporaries) {
  ScratchDir dir;
  const std::string path = dir.write("preferences.plist", kValidFile);
  auto aged = [&](const std::string& name) {
    const std::string file = dir.write(name, "partial");
    const struct timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, file.c_str(), old, 0);
    return name;
  };
  const std::vector<std::string> stale = {aged("preferences.plist.a1B2c3"), aged("preferences.plist.ZZZZZZ")};
  dir.write("preferences.plist.Qw3rty", "a write in flight");
  const std::vector<std::string> kept = {
      "preferences.plist.Qw3rty",        // fresh
      aged("preferences.plist.abc"),     // not six characters
      aged("preferences.plist.ab-def"),  // not the writer's alphabet
      aged("other.plist.a1B2c3"),        // another file's
      aged("preferences.plist.damaged-20260101-101010"),
  };
  fs::create_directory(dir.at("preferences.plist.dirdir"));
  PreferencesStore store(path);
  EXPECT_EQ(store.loadState(), PreferencesStore::LoadState::LOADED);
  EXPECT_EQ(store.removedTemporaries(), 2);
  std::vector<std::string> expected = kept;
  expected.push_back("preferences.plist");
  expected.push_back("preferences.plist.dirdir");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entriesOf(dir.path()), expected);
}

TEST(PreferencesStore, MissingFileStartsFreshAndIsCreatedOnFirstChange) {
  ScratchDir dir;
  const std::string path = dir.at("prefs.plist");
  PreferencesStore store(path);
  EXPECT_EQ(store.loadState(), PreferencesStore::LoadState::FRESH);
  EXPECT_EQ(store.objectForKey("count"), nullptr);
  EXPECT_FALSE(fs::exists(path));

  EXPECT_TRUE(store.setObject("count", DataValue(3)));
  EXPECT_FALSE(store.hasUnsavedChanges());
  const ValueMap onDisk = PlistIO::readMap(path);
  ASSERT_EQ(onDisk.count("count"), 1u);
  EXPECT_EQ(onDisk.at("count").asInt(), 3);
  // Nothing but the file itself is left behind by the write.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"prefs.plist"});
}

TEST(PreferencesStore, EveryChangeIsOnDiskWhenTheSetterReturns) {
  ScratchDir dir;
  const std::string path = dir.write("prefs.plist", kValidFile);
  PreferencesStore store(path);
  ASSERT_EQ(store.loadState(), PreferencesStore::LoadState::LOADED);
  EXPECT_EQ(store.objectForKey("count")->asInt(), 4);
  EXPECT_TRUE(store.objectForKey("on")->asBool());
  EXPECT_EQ(store.objectForKey("name")->asString(), "a <b>");

  EXPECT_TRUE(store.setObject("name", DataValue(std::string("second"))));
  EXPECT_TRUE(store.setObject("on", DataValue(false)));
  EXPECT_TRUE(store.removeObject("count"));

  PreferencesStore reread(path);
  EXPECT_EQ(reread.objectForKey("name")->asString(), "second");
  EXPECT_FALSE(reread.objectForKey("on")->asBool());
  EXPECT_EQ(reread.objectForKey("count"), nullptr);
  // A value of a kind the store never writes itself survives rewrites.
  ASSERT_NE(reread.objectForKey("ratio"), nullptr);
  EXPECT_DOUBLE_EQ(reread.objectForKey("ratio")->asDouble(), 0.5);
}

TEST(PreferencesStore, DamagedFilesAreMovedAsideNeverOverwritten) {
  const std::string valid = kValidFile;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"garbage", "this is not a property list"},
      {"zero bytes", ""},
      {"array at the root", "<plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
      {"cut off halfway", valid.substr(0, valid.size() / 2)},
      {"binary noise", std::string("\0\xff\xfe<dict>\x01", 9)},
      // libplist would abort on its key: refused before it reads it.
      {"binary key holding U+0000", test::binaryListWithNulKey()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.write("prefs.plist", c.bytes);
    PreferencesStore store(path);
    EXPECT_EQ(store.loadState(), PreferencesStore::LoadState::MOVED_ASIDE);
    EXPECT_TRUE(store.values().empty());
    ASSERT_FALSE(store.movedAsidePath().empty());
    EXPECT_EQ(store.movedAsidePath().rfind(path + ".damaged-", 0), 0u);
    EXPECT_EQ(slurp(store.movedAsidePath()), c.bytes);

    EXPECT_TRUE(store.setObject("fresh", DataValue(1)));
    EXPECT_EQ(PlistIO::readMap(path).size(), 1u);
    EXPECT_EQ(slurp(store.movedAsidePath()), c.bytes);
  }
}

TEST(PreferencesStore, UnreadableFileIsMovedAside) {
  ScratchDir dir;
  // A folder where the file should be cannot be read as one, whoever runs the test.
  const std::string path = dir.mkdir("prefs.plist");
  dir.write("prefs.plist/inside", "kept");
  PreferencesStore store(path);
  EXPECT_EQ(store.loadState(), PreferencesStore::LoadState::MOVED_ASIDE);
  EXPECT_EQ(slurp(store.movedAsidePath() + "/inside"), "kept");
  EXPECT_TRUE(store.setObject("k", DataValue(2)));
  EXPECT_EQ(PlistIO::readMap(path).at("k").asInt(), 2);
}

TEST(PreferencesStore, DamageTwiceInOneSecondKeepsBothCopies) {
  ScratchDir dir;
  const std::string path = dir.write("prefs.plist", "first damage");
  PreferencesStore first(path);
  dir.write("prefs.plist", "second damage");
  PreferencesStore second(path);
  ASSERT_NE(first.movedAsidePath(), second.movedAsidePath());
  EXPECT_EQ(slurp(first.movedAsidePath()), "first damage");
  EXPECT_EQ(slurp(second.movedAsidePath()), "second damage");
}

TEST(PreferencesStore, FailedWriteKeepsTheChangeForTheNextWrite) {
  ScratchDir dir;
  const std::string folder = dir.mkdir("prefs");
  const std::string path = folder + "/prefs.plist";
  PreferencesStore store(path);
  // With its folder gone the file cannot be written.
  fs::remove(folder);
  EXPECT_FALSE(store.setObject("score", DataValue(120)));
  EXPECT_TRUE(store.hasUnsavedChanges());
  EXPECT_EQ(store.objectForKey("score")->asInt(), 120);

  dir.mkdir("prefs");
  EXPECT_TRUE(store.synchronize());
  EXPECT_FALSE(store.hasUnsavedChanges());
  EXPECT_EQ(PreferencesStore(path).objectForKey("score")->asInt(), 120);
}

TEST(PreferencesStore, SettingTheStoredValueAgainWritesNothing) {
  ScratchDir dir;
  const std::string path = dir.at("prefs.plist");
  PreferencesStore store(path);
  ASSERT_TRUE(store.setObject("k", DataValue(5)));
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_TRUE(store.setObject("k", DataValue(5)));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A rewrite would have renamed a new file (a new inode) into place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  // The same number under another type is a change.
  EXPECT_TRUE(store.setObject("k", DataValue(std::string("5"))));
  EXPECT_EQ(PreferencesStore(path).objectForKey("k")->getType(), DataValue::Type::STRING);
}

// Two copies of the game on one home: each keeps the keys it changed, reads
// what the other wrote, and a write never puts back what the other replaced.
TEST(PreferencesStore, TwoStoresOnOneFileKeepEachOthersChanges) {
  ScratchDir dir;
  const std::string path = dir.write("prefs.plist", kValidFile);
  PreferencesStore first(path);
  PreferencesStore second(path);

  ASSERT_TRUE(first.setObject("best", DataValue(2000)));
  ASSERT_TRUE(first.removeObject("count"));
  ASSERT_NE(second.objectForKey("best"), nullptr);
  EXPECT_EQ(second.objectForKey("best")->asInt(), 2000);
  EXPECT_EQ(second.objectForKey("count"), nullptr);

  ASSERT_TRUE(second.setObject("name", DataValue(std::string("second"))));
  ASSERT_TRUE(first.setObject("on", DataValue(false)));
  // The same key from both: the later write wins.
  ASSERT_TRUE(second.setObject("round", DataValue(std::string("1-2"))));
  ASSERT_TRUE(first.setObject("round", DataValue(std::string("3-4"))));

  PreferencesStore reread(path);
  ASSERT_EQ(reread.loadState(), PreferencesStore::LoadState::LOADED);
  ASSERT_NE(reread.objectForKey("best"), nullptr);
  EXPECT_EQ(reread.objectForKey("best")->asInt(), 2000);
  EXPECT_EQ(reread.objectForKey("count"), nullptr);
  EXPECT_EQ(reread.objectForKey("name")->asString(), "second");
  EXPECT_FALSE(reread.objectForKey("on")->asBool());
  EXPECT_EQ(reread.objectForKey("round")->asString(), "3-4");
  EXPECT_EQ(second.objectForKey("round")->asString(), "3-4");
}

TEST(PreferencesStore, FileDamagedWhileRunningIsMovedAsideAndWrittenAnew) {
  ScratchDir dir;
  const std::string path = dir.write("prefs.plist", kValidFile);
  PreferencesStore store(path);
  dir.write("prefs.plist", "not a property list any more");
  EXPECT_TRUE(store.setObject("best", DataValue(7)));
  EXPECT_EQ(store.loadState(), PreferencesStore::LoadState::MOVED_ASIDE);
  EXPECT_EQ(slurp(store.movedAsidePath()), "not a property list any more");
  const ValueMap onDisk = PlistIO::readMap(path);
  ASSERT_EQ(onDisk.count("best"), 1u);
  EXPECT_EQ(onDisk.at("best").asInt(), 7);
  ASSERT_EQ(onDisk.count("count"), 1u);
  EXPECT_EQ(onDisk.at("count").asInt(), 4);
}

}  // namespace
}  // namespace host
}  // namespace vane

namespace vane {
namespace host {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The folder lock is waited for a bounded time: the changes stay in memory
// (readable at once), later saves do not wait again, and the first save
// after the holder is gone writes them all.
TEST(PreferencesStore, AStoppedLockHolderDelaysASaveBoundedlyAndALaterSaveWrites) {
  ScratchDir dir;
  const std::string folder = dir.mkdir("prefs");
  const std::string path = folder + "/prefs.plist";
  PreferencesStore store(path);
  ASSERT_TRUE(store.setObject("kept", DataValue(1)));

  test::StoppedLockHolder holder(folder);
  ASSERT_TRUE(holder.holdsTheLockStopped());
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(store.setObject("score", DataValue(120)));
  const double firstWait = secondsSince(start);
  EXPECT_GE(firstWait, PreferencesStore::kLockWaitMs / 1000.0 - 0.1);
  EXPECT_LT(firstWait, 5 * PreferencesStore::kLockWaitMs / 1000.0);  // far past the wait itself: not a hang
  EXPECT_TRUE(store.isLockBusy());
  EXPECT_TRUE(store.hasUnsavedChanges());
  EXPECT_EQ(store.objectForKey("score")->asInt(), 120);

  // A program saving many values on its way out is not held up again.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(store.setObject("round" + std::to_string(i), DataValue(i)));
  EXPECT_FALSE(store.synchronize());
  EXPECT_LT(secondsSince(start), PreferencesStore::kLockWaitMs / 2000.0);  // milliseconds, not one more wait
  EXPECT_EQ(PlistIO::readMap(path).count("score"), 0u) << "nothing written without the lock";

  holder.kill();
  EXPECT_TRUE(store.synchronize());
  EXPECT_FALSE(store.isLockBusy());
  EXPECT_FALSE(store.hasUnsavedChanges());
  const ValueMap onDisk = PlistIO::readMap(path);
  ASSERT_EQ(onDisk.count("score"), 1u);
  EXPECT_EQ(onDisk.at("score").asInt(), 120);
  EXPECT_EQ(onDisk.at("round19").asInt(), 19);
  EXPECT_EQ(onDisk.at("kept").asInt(), 1);
}

}  // namespace
}  // namespace host
}  // namespace vane
