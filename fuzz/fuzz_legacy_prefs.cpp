// The old preferences file comes from disk as it was left, possibly damaged:
// any bytes must parse or be refused without harm, and what the store
// rewrites after taking a key out must read back with exactly that key gone.
// The same bytes as the old file beside an empty store then feed the game's
// readers, which take its values over and must keep each in the range the
// game uses it in (the migration turns any number beyond an int into the
// largest int).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cstdio>
#include <fstream>

#include "GamePreferences.h"
#include "engine/platform/linux/LegacyPreferences.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> without(const std::vector<std::string>& keys, const std::string& key) {
  std::vector<std::string> out;
  for (const std::string& k : keys) {
    if (k != key) out.push_back(k);
  }
  return out;
}

// The bytes as the old file, taken over by the game's readers.
void playOnTheOldFile(const uint8_t* data, size_t size) {
  fuzzprefs::reset();
  vane::UserDefault::getInstance();  // fixes where the old file is looked for
  {
    std::ofstream file(vane::UserDefault::getXMLFilePath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzzprefs::playOnStoredSettings();
  fuzzprefs::reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the log quiet: every damaged file says so.
  std::freopen("/dev/null", "w", stdout);
  fuzzprefs::home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playOnTheOldFile(data, size);
  vane::LegacyPreferences doc;
  const auto status = doc.parse(reinterpret_cast<const char*>(data), size);
  if (status != vane::LegacyPreferences::Status::OK) {
    check(!doc.hasEntries());
    check(doc.keys().empty());
    check(doc.toText().empty());
    check(doc.find("k").matches == 0);
    return 0;
  }

  const std::vector<std::string> keys = doc.keys();
  check(doc.hasEntries() == !keys.empty());
  for (const std::string& key : keys) {
    const auto found = doc.find(key.c_str());
    check(found.matches >= 1);
    check(found.emptyMatches <= found.matches);
    // The conversions accept any text.
    vane::LegacyPreferences::toInteger(found.text);
    vane::LegacyPreferences::toBool(found.text);
  }
  check(doc.find(nullptr).matches == 0);
  check(doc.find("").matches == 0);

  // The rewrite after a migration: the first key gone, everything else kept.
  const std::string first = keys.empty() ? std::string("absent") : keys.front();
  const int removed = doc.removeAll(first.c_str());
  check(static_cast<size_t>(removed) == keys.size() - without(keys, first).size());
  const std::string text = doc.toText();
  vane::LegacyPreferences again;
  check(again.parse(text.data(), text.size()) == vane::LegacyPreferences::Status::OK);
  check(again.keys() == without(keys, first));
  check(again.find(first.c_str()).matches == 0);
  for (const std::string& key : again.keys()) {
    const auto before = doc.find(key.c_str());
    const auto after = again.find(key.c_str());
    check(before.matches == after.matches);
    check(before.hasText == after.hasText);
    check(before.text == after.text);
  }
  return 0;
}
