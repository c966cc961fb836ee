// The preferences file as the game finds it at launch, possibly damaged or
// written by hand: any bytes as "preferences.plist" must load (or be moved
// aside) without harm, and the game's settings, records, saved round and
// rating count read from it must stay in the ranges the game uses them in
// while the game plays on with them and writes them back. What it wrote
// must read back the same in the next launch.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "GamePreferences.h"
#include "engine/platform/host/PreferencesStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the log quiet: every damaged file says so.
  std::freopen("/dev/null", "w", stdout);
  fuzzprefs::home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzprefs::reset();
  const std::string path = vane::host::PreferencesStore::defaultPath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzzprefs::playOnStoredSettings();

  // The next launch reads what this one left.
  UserDataStore* store = UserDataStore::getInstance();
  const int best = store->getBestScore();
  const int score = store->getRoundScore();
  const int checkPoints = store->getRateUsCheckPointCount();
  vane::UserDefault::destroyInstance();
  fuzzprefs::check(store->getBestScore() == best);
  fuzzprefs::check(store->getRoundScore() == score);
  fuzzprefs::check(store->getRateUsCheckPointCount() == checkPoints);
  fuzzprefs::reset();
  return 0;
}
