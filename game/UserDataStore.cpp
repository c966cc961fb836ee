/*
 * Keeps each persistent value under its own preferences key. Reads supply a default for a missing
 * key, and number reads force a stored value that is out of range back into the range the game
 * uses.
 */
#include "game/UserDataStore.h"

#include "engine/platform/linux/UserDefault.h"
#include "game/BoardRules.h"

namespace {

// These strings are the names in the preferences file; renaming one leaves the value saved under
// the old name unread, so the default comes back.
const char* const kInstallDate = "install_date";
const char* const kMusicOn = "music_on";
const char* const kEffectOn = "effect_on";
const char* const kBestScore = "best_score";
const char* const kMaxNumber = "max_number";
const char* const kWatchGuide = "watch_guide";
const char* const kRateUsCheckPointCount = "rate_us_check_point_count";
const char* const kRatedUs = "rated_us";
const char* const kRoundMapString = "round_map_string";
const char* const kRoundScore = "round_score";
const char* const kRoundLuckyCount = "round_lucky_count";
const char* const kRoundUndoCount = "round_undo_count";

vane::UserDefault* prefs() { return vane::UserDefault::getInstance(); }

// Out of range gives 0, not the nearest bound, and both bounds are included: (7, 0, 3) gives 0,
// while (3, 0, 3) gives 3.
int inRangeOrZero(int value, int low, int high) { return value < low || value > high ? 0 : value; }

int notNegative(int value) { return value < 0 ? 0 : value; }

}  // namespace

UserDataStore* UserDataStore::getInstance() {
  // Allocated on first call and never deleted, so it stays valid during exit; a function-local
  // static is initialised only once, even across threads.
  static UserDataStore* instance = new UserDataStore();
  return instance;
}

std::string UserDataStore::getInstallDate() { return prefs()->getStringForKey(kInstallDate, ""); }
void UserDataStore::setInstallDate(const std::string& date) { prefs()->setStringForKey(kInstallDate, date); }

// Both sound switches read as on until they are first set.
bool UserDataStore::isMusicOn() { return prefs()->getBoolForKey(kMusicOn, true); }
void UserDataStore::setMusicOn(bool on) { prefs()->setBoolForKey(kMusicOn, on); }
bool UserDataStore::isEffectOn() { return prefs()->getBoolForKey(kEffectOn, true); }
void UserDataStore::setEffectOn(bool on) { prefs()->setBoolForKey(kEffectOn, on); }

int UserDataStore::getBestScore() { return notNegative(prefs()->getIntegerForKey(kBestScore, 0)); }
void UserDataStore::setBestScore(int score) { prefs()->setIntegerForKey(kBestScore, score); }
int UserDataStore::getMaxNumber() {
  // No board holds a number above its highest: anything else is no record.
  return inRangeOrZero(prefs()->getIntegerForKey(kMaxNumber, 0), 0, BoardRules::kHighestNumber);
}
void UserDataStore::setMaxNumber(int number) { prefs()->setIntegerForKey(kMaxNumber, number); }

// False until setWatchGuide(true) is stored, so a fresh install counts the guide as unwatched.
bool UserDataStore::isWatchGuide() { return prefs()->getBoolForKey(kWatchGuide, false); }
void UserDataStore::setWatchGuide(bool watched) { prefs()->setBoolForKey(kWatchGuide, watched); }

int UserDataStore::getRateUsCheckPointCount() {
  return notNegative(prefs()->getIntegerForKey(kRateUsCheckPointCount, 0));
}
void UserDataStore::setRateUsCheckPointCount(int count) {
  prefs()->setIntegerForKey(kRateUsCheckPointCount, count);
}
bool UserDataStore::isRatedUs() { return prefs()->getBoolForKey(kRatedUs, false); }
void UserDataStore::setRatedUs(bool rated) { prefs()->setBoolForKey(kRatedUs, rated); }

std::string UserDataStore::getRoundMapString() { return prefs()->getStringForKey(kRoundMapString, ""); }

int UserDataStore::getRoundScore() { return notNegative(prefs()->getIntegerForKey(kRoundScore, 0)); }

int UserDataStore::getRoundLuckyCount() {
  // A never-saved lucky count defaults to 0, unlike the undo count below.
  return inRangeOrZero(prefs()->getIntegerForKey(kRoundLuckyCount, 0), 0, kMaxLuckyCount);
}

int UserDataStore::getRoundUndoCount() {
  // The default applies to a store that never saw a round; a stored value out of range is 0.
  return inRangeOrZero(prefs()->getIntegerForKey(kRoundUndoCount, kMaxUndoCount), 0, kMaxUndoCount);
}

void UserDataStore::saveRound(const std::string& boardText, int score, int luckyCount, int undoCount) {
  // One write for the four: a process killed mid-save must not leave the
  // new board beside the old score or counts.
  prefs()->setValuesForKeys({
      {kRoundMapString, vane::DataValue(boardText)},
      {kRoundScore, vane::DataValue(score <= 0 ? 0 : score)},
      {kRoundLuckyCount, vane::DataValue(inRangeOrZero(luckyCount, 0, kMaxLuckyCount))},
      {kRoundUndoCount, vane::DataValue(inRangeOrZero(undoCount, 0, kMaxUndoCount))},
  });
}

// The stored undo count becomes 0, not the 10 a store that never saw a round reads, and the empty
// text makes hasSavedRound false.
void UserDataStore::clearRound() { saveRound("", 0, 0, 0); }

// Only the board text decides; a score or counts stored beside empty text do not make a saved
// round.
bool UserDataStore::hasSavedRound() { return !getRoundMapString().empty(); }
