// For the preferences fuzz targets: a folder of their own for the stored
// settings, and the game's readers run on what the store holds, using each
// value as the game does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/platform/linux/UserDefault.h"
#include "game/BoardRules.h"
#include "game/GameFlow.h"
#include "game/RandomSource.h"
#include "game/RoundState.h"
#include "game/UserDataStore.h"
#include "game/Utils.h"

namespace fuzzprefs {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// A folder in memory for the preferences and the old file (each setter
// writes through to disk), named in the variables the store looks at.
inline const std::string& home() {
  static const std::string dir = [] {
    char pattern[] = "/dev/shm/vane-fuzz-prefs-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string path = made ? made : std::filesystem::temp_directory_path().string();
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    setenv("XDG_CACHE_HOME", path.c_str(), 1);
    setenv("XDG_DATA_HOME", path.c_str(), 1);
    return path;
  }();
  return dir;
}

// Forgets the store and every file it or the old file left, as before a
// first launch; the folders stay where the store looks for them.
inline void reset() {
  vane::UserDefault::destroyInstance();
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home(), error)) {
    if (!entry.is_directory(error)) files.push_back(entry.path());
  }
  for (const auto& file : files) std::filesystem::remove(file, error);
}

// What the game makes of its stored settings: the saved round restored (or
// a new one) and played on, every path scoring the most a path can (25
// numbers, the highest 20), with an undo and a lucky reshuffle, and saved;
// the records kept as a round's end keeps them and shown as the result
// dialog names them; the share's value; the rating check point counted.
// Every number must stay in the range the game gives it.
inline void playOnStoredSettings() {
  seedRandomSource(1);
  UserDataStore* store = UserDataStore::getInstance();
  store->isMusicOn();
  store->isEffectOn();
  store->isWatchGuide();
  store->isRatedUs();
  store->getInstallDate();

  RoundState round;
  BoardRules::Board board;
  round.begin(board);
  check(round.score() >= 0);
  check(round.luckyCount() >= 0 && round.luckyCount() <= RoundState::kLuckies);
  check(round.undoCount() >= 0 && round.undoCount() <= RoundState::kUndos);
  const int most = BoardRules::kCellCount * BoardRules::kHighestNumber;
  for (int i = 0; i < 3; ++i) {
    const int before = round.score();
    round.recordPath(board);
    round.addScore(most);
    check(round.score() >= before);
  }
  round.undo(board);
  if (round.spendLucky() >= 0) round.endLucky();
  round.save(board);
  check(store->getRoundScore() == round.score());

  const int highest = BoardRules::getMaxNumber(board);
  check(highest >= 0 && highest <= BoardRules::kHighestNumber);
  if (store->getBestScore() < round.score()) store->setBestScore(round.score());
  if (store->getMaxNumber() < highest) store->setMaxNumber(highest);
  const int best = store->getBestScore();
  const int bestNumber = store->getMaxNumber();
  check(best >= 0);
  check(bestNumber >= 0 && bestNumber <= BoardRules::kHighestNumber);
  Utils::to_string(best);
  const std::string badge = "result_b" + std::to_string(bestNumber) + ".png";
  Utils::to_string(best != 0 ? best : round.score());

  for (int i = 0; i < 6; ++i) {
    GameFlow::getInstance()->checkRatingPrompt();
    check(store->getRateUsCheckPointCount() > 0);
  }
}

}  // namespace fuzzprefs
