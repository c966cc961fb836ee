#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "engine/platform/linux/UserDefault.h"
#include "game/UserDataStore.h"
#include "support/ScratchDir.h"

namespace {

using vane::UserDefault;
using vane::test::ScopedEnv;
using vane::test::ScratchDir;

// Each case starts from an empty preferences folder, as on a fresh install.
// The old file's path is fixed once per process, so its folder is shared.
class UserDataStoreTest : public ::testing::Test {
 protected:
  static const ScratchDir& cacheHome() {
    static ScratchDir dir;
    return dir;
  }

  void SetUp() override {
    _configEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", _config.path().c_str());
    _cacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", cacheHome().path().c_str());
    UserDefault::destroyInstance();
    _prefs = UserDefault::getInstance();
  }
  void TearDown() override { UserDefault::destroyInstance(); }

  void relaunch() {
    UserDefault::destroyInstance();
    _prefs = UserDefault::getInstance();
  }

  ScratchDir _config;
  std::unique_ptr<ScopedEnv> _configEnv;
  std::unique_ptr<ScopedEnv> _cacheEnv;
  UserDefault* _prefs = nullptr;
  UserDataStore* _store = UserDataStore::getInstance();
};

TEST_F(UserDataStoreTest, AFreshInstallHasTheDefaults) {
  EXPECT_EQ(_store->getInstallDate(), "");
  EXPECT_TRUE(_store->isMusicOn());
  EXPECT_TRUE(_store->isEffectOn());
  EXPECT_EQ(_store->getBestScore(), 0);
  EXPECT_EQ(_store->getMaxNumber(), 0);
  EXPECT_FALSE(_store->isWatchGuide());
  EXPECT_EQ(_store->getRateUsCheckPointCount(), 0);
  EXPECT_FALSE(_store->isRatedUs());
  EXPECT_FALSE(_store->hasSavedRound());
  EXPECT_EQ(_store->getRoundMapString(), "");
  EXPECT_EQ(_store->getRoundScore(), 0);
  EXPECT_EQ(_store->getRoundLuckyCount(), 0);
  EXPECT_EQ(_store->getRoundUndoCount(), 10);
  // Reading writes nothing.
  EXPECT_TRUE(_prefs->store().values().empty());
}

TEST_F(UserDataStoreTest, EverySettingIsKeptUnderItsKeyAcrossLaunches) {
  _store->setInstallDate("2024-03-01");
  _store->setMusicOn(false);
  _store->setEffectOn(false);
  _store->setBestScore(4321);
  _store->setMaxNumber(17);
  _store->setWatchGuide(true);
  _store->setRateUsCheckPointCount(3);
  _store->setRatedUs(true);
  relaunch();

  EXPECT_EQ(_store->getInstallDate(), "2024-03-01");
  EXPECT_FALSE(_store->isMusicOn());
  EXPECT_FALSE(_store->isEffectOn());
  EXPECT_EQ(_store->getBestScore(), 4321);
  EXPECT_EQ(_store->getMaxNumber(), 17);
  EXPECT_TRUE(_store->isWatchGuide());
  EXPECT_EQ(_store->getRateUsCheckPointCount(), 3);
  EXPECT_TRUE(_store->isRatedUs());

  // The key names are what other builds of the game read.
  EXPECT_EQ(_prefs->getStringForKey("install_date", ""), "2024-03-01");
  EXPECT_FALSE(_prefs->getBoolForKey("music_on", true));
  EXPECT_FALSE(_prefs->getBoolForKey("effect_on", true));
  EXPECT_EQ(_prefs->getIntegerForKey("best_score", 0), 4321);
  EXPECT_EQ(_prefs->getIntegerForKey("max_number", 0), 17);
  EXPECT_TRUE(_prefs->getBoolForKey("watch_guide", false));
  EXPECT_EQ(_prefs->getIntegerForKey("rate_us_check_point_count", 0), 3);
  EXPECT_TRUE(_prefs->getBoolForKey("rated_us", false));
}

TEST_F(UserDataStoreTest, SavingARoundStoresOutOfRangeNumbersAsZero) {
  struct Case {
    int score, lucky, undo;
    int storedScore, storedLucky, storedUndo;
  };
  const Case cases[] = {
      {-5, 4, 11, 0, 0, 0},
      {0, -1, -1, 0, 0, 0},
      {1, 0, 0, 1, 0, 0},
      {250, 3, 10, 250, 3, 10},
      {99, 2, 5, 99, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " " << c.lucky << " " << c.undo);
    _store->saveRound("board", c.score, c.lucky, c.undo);
    EXPECT_EQ(_prefs->getStringForKey("round_map_string", ""), "board");
    EXPECT_EQ(_prefs->getIntegerForKey("round_score", -100), c.storedScore);
    EXPECT_EQ(_prefs->getIntegerForKey("round_lucky_count", -100), c.storedLucky);
    EXPECT_EQ(_prefs->getIntegerForKey("round_undo_count", -100), c.storedUndo);
  }
}

TEST_F(UserDataStoreTest, StoredRoundNumbersOutOfRangeReadAsZero) {
  struct Case {
    int stored;
    int score, lucky, undo;  // what each getter reads for that stored value
  };
  const Case cases[] = {
      {-3, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0},   {3, 3, 3, 3},
      {4, 4, 0, 4},  {7, 7, 0, 7},  {10, 10, 0, 10}, {11, 11, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    _prefs->setIntegerForKey("round_score", c.stored);
    _prefs->setIntegerForKey("round_lucky_count", c.stored);
    _prefs->setIntegerForKey("round_undo_count", c.stored);
    EXPECT_EQ(_store->getRoundScore(), c.score);
    EXPECT_EQ(_store->getRoundLuckyCount(), c.lucky);
    EXPECT_EQ(_store->getRoundUndoCount(), c.undo);
  }
}

TEST_F(UserDataStoreTest, ClearingARoundLeavesItsKeysPresentAtZero) {
  _store->saveRound("1-0-2", 40, 2, 6);
  EXPECT_TRUE(_store->hasSavedRound());
  EXPECT_EQ(_store->getRoundMapString(), "1-0-2");
  EXPECT_EQ(_store->getRoundScore(), 40);
  EXPECT_EQ(_store->getRoundLuckyCount(), 2);
  EXPECT_EQ(_store->getRoundUndoCount(), 6);

  _store->clearRound();
  EXPECT_FALSE(_store->hasSavedRound());
  EXPECT_EQ(_store->getRoundMapString(), "");
  EXPECT_EQ(_store->getRoundScore(), 0);
  EXPECT_EQ(_store->getRoundLuckyCount(), 0);
  // Present now, so the absent-key default of 10 no longer applies.
  EXPECT_EQ(_store->getRoundUndoCount(), 0);
  relaunch();
  EXPECT_EQ(_store->getRoundUndoCount(), 0);
}

TEST_F(UserDataStoreTest, ASavedRoundSurvivesAProcessThatDiesRightAfterSaving) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UserDataStore::getInstance()->saveRound("5-4-3", 77, 1, 9);
    UserDataStore::getInstance()->setBestScore(77);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  relaunch();
  EXPECT_TRUE(_store->hasSavedRound());
  EXPECT_EQ(_store->getRoundMapString(), "5-4-3");
  EXPECT_EQ(_store->getRoundScore(), 77);
  EXPECT_EQ(_store->getRoundLuckyCount(), 1);
  EXPECT_EQ(_store->getRoundUndoCount(), 9);
  EXPECT_EQ(_store->getBestScore(), 77);
}

// The round a killed saver may leave: save n writes the board that n names
// (base-21 digits in its first cells), score n, lucky n % 4 and undo n % 11.
std::string boardNamedBy(int n) {
  std::string text;
  for (int k = 0; k < 25; ++k) {
    if (k) text += '-';
    text += std::to_string(n % 21);
    n /= 21;
  }
  return text;
}

// A child process saves rounds one after another and is killed (SIGKILL) at
// a random moment of its saves, again and again: every time, the stored
// board, score and counts belong to one and the same save.
TEST_F(UserDataStoreTest, ARoundKilledWhileSavingIsStoredWholeOrAsBefore) {
  // The preferences in memory where the system has such a folder: a kill,
  // unlike a power cut, loses no written page, and without the flushes to a
  // disk the kills come many times faster.
  ScopedEnv memoryTemp("TMPDIR", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR"));
  const ScratchDir folder;
  ScopedEnv config("XDG_CONFIG_HOME", folder.path().c_str());
  relaunch();

  // The length of one save on this machine, now: the kills are spread over
  // the first few saves of each child, whatever the machine's speed.
  const auto calibrationStart = std::chrono::steady_clock::now();
  constexpr int kCalibrationSaves = 20;
  for (int n = 1; n <= kCalibrationSaves; ++n) _store->saveRound(boardNamedBy(n), n, n % 4, n % 11);
  const auto oneSave = (std::chrono::steady_clock::now() - calibrationStart) / kCalibrationSaves;

  // Saves finished by the current child, counted where the parent sees them.
  struct SharedCount {
    void* memory = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ~SharedCount() {
      if (memory != MAP_FAILED) munmap(memory, sizeof(std::atomic<int>));
    }
  } shared;
  ASSERT_NE(shared.memory, MAP_FAILED);
  auto* finished = new (shared.memory) std::atomic<int>(0);
  std::mt19937 random(std::random_device{}());
  constexpr int kKills = 120;
  for (int attempt = 0; attempt < kKills; ++attempt) {
    const int first = (attempt + 1) * 1000;
    finished->store(0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Bounded, should the parent be gone.
      for (int n = first; n < first + 999; ++n) {
        UserDataStore::getInstance()->saveRound(boardNamedBy(n), n, n % 4, n % 11);
        finished->fetch_add(1);
      }
      _exit(0);
    }
    // Once the first save is on disk, a kill somewhere in the next three.
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished->load() == 0 && std::chrono::steady_clock::now() < hangGuard) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const bool started = finished->load() > 0;
    const long long oneSaveUs = std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count();
    const long long waitedUs = std::uniform_int_distribution<long long>(0, 3 * oneSaveUs)(random);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(waitedUs));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "kill " << attempt << ": the child saved nothing in 60 s";

    relaunch();
    const int score = _store->getRoundScore();
    SCOPED_TRACE(testing::Message() << "kill " << attempt << " after " << finished->load() << " saves and " << waitedUs
                                    << " us; stored score " << score);
    ASSERT_GE(score, first) << "the child's first save is not on disk";
    ASSERT_EQ(_store->getRoundMapString(), boardNamedBy(score));
    ASSERT_EQ(_store->getRoundLuckyCount(), score % 4);
    ASSERT_EQ(_store->getRoundUndoCount(), score % 11);
  }
}

TEST_F(UserDataStoreTest, SettingsFromTheOldFileAreTakenOver) {
  std::ofstream(UserDefault::getXMLFilePath())
      << "<userDefaultRoot><best_score>1200</best_score><music_on>false</music_on>"
         "<round_undo_count>-1</round_undo_count></userDefaultRoot>";
  EXPECT_EQ(_store->getBestScore(), 1200);
  EXPECT_FALSE(_store->isMusicOn());
  EXPECT_EQ(_store->getRoundUndoCount(), 0);
  std::filesystem::remove(UserDefault::getXMLFilePath());
}

// Whatever a stored number says, it reads within the range the game can
// carry it in: the same for the preferences file and the old file, whose
// migration turns any number beyond an int into the largest int.
TEST_F(UserDataStoreTest, StoredNumbersReadWithinTheRangeTheGameUses) {
  struct Case {
    const char* key;
    const char* stored;  // the value's text
    int read;            // what the store's getter gives
  };
  const Case cases[] = {
      {"best_score", "-7", 0},
      {"best_score", "99999999999", INT_MAX},
      {"max_number", "21", 0},
      {"max_number", "-1", 0},
      {"max_number", "99999999999", 0},
      {"max_number", "20", 20},
      {"rate_us_check_point_count", "-4", 0},
      {"rate_us_check_point_count", "99999999999", INT_MAX},
      {"round_score", "99999999999", INT_MAX},
      {"round_score", "-3", 0},
  };
  auto read = [this](const std::string& key) {
    if (key == "best_score") return _store->getBestScore();
    if (key == "max_number") return _store->getMaxNumber();
    if (key == "rate_us_check_point_count") return _store->getRateUsCheckPointCount();
    return _store->getRoundScore();
  };
  const std::string prefsFile = _prefs->store().path();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " = " << c.stored);
    // The preferences file: a real, as an integer that large is cut to its
    // low 32 bits on reading; small ones as integers.
    const bool large = std::string(c.stored).size() > 9;
    std::ofstream(prefsFile) << "<plist><dict><key>" << c.key << "</key>"
                             << (large ? "<real>1e30</real>" : std::string("<integer>") + c.stored + "</integer>")
                             << "</dict></plist>";
    relaunch();
    EXPECT_EQ(read(c.key), c.read) << "from the preferences file";
    // The old file, into an empty store.
    std::filesystem::remove(prefsFile);
    relaunch();
    std::ofstream(UserDefault::getXMLFilePath())
        << "<userDefaultRoot><" << c.key << ">" << c.stored << "</" << c.key << "></userDefaultRoot>";
    EXPECT_EQ(read(c.key), c.read) << "from the old file";
    std::filesystem::remove(UserDefault::getXMLFilePath());
    std::filesystem::remove(prefsFile);
  }
}

}  // namespace
