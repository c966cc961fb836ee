#include "engine/platform/linux/UserDefault.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"
#include "engine/platform/linux/LegacyPreferences.h"

namespace vane {

namespace {

UserDefault* s_instance = nullptr;
std::string s_xmlFilePath;
// The old file's fault said last: the file is read on every access, and a
// fault that lasts is said once by a store, until the file reads again.
std::string s_legacyFault;

void noteLegacyFault(const std::string& what) {
  const std::string fault = s_xmlFilePath + " " + what;
  if (fault == s_legacyFault) return;
  s_legacyFault = fault;
  vane::log("the old preferences file %s: its values are ignored and it is left as it is", fault.c_str());
}

}  // namespace

UserDefault* UserDefault::getInstance() {
  initXMLFilePath();
  if (!s_instance) s_instance = new UserDefault();
  return s_instance;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kPreferences, [] { UserDefault::destroyInstance(); });
}  // namespace

void UserDefault::destroyInstance() {
  delete s_instance;
  s_instance = nullptr;
  s_legacyFault.clear();
}

UserDefault::UserDefault() : _store(new host::PreferencesStore(host::PreferencesStore::defaultPath())) {}

UserDefault::~UserDefault() = default;

const std::string& UserDefault::getXMLFilePath() { return s_xmlFilePath; }

void UserDefault::initXMLFilePath() {
  if (s_xmlFilePath.empty()) s_xmlFilePath = host::Paths::fileIn(host::Paths::cacheDir(), "UserDefault.xml");
}

bool UserDefault::isXMLFileExist() {
  if (s_xmlFilePath.empty()) return false;
  return access(s_xmlFilePath.c_str(), R_OK) == 0;
}

bool UserDefault::validKey(const char* key) const {
  if (key && *key) return true;
  vane::log("a preference without a key was refused");
  return false;
}

bool UserDefault::loadLegacy(LegacyPreferences& doc) {
  if (!isXMLFileExist()) return false;
  const std::string text = FileUtils::getInstance()->getStringFromFile(s_xmlFilePath);
  if (text.empty()) {
    noteLegacyFault("is empty or cannot be read");
    return false;
  }
  if (doc.parse(text.data(), text.size()) != LegacyPreferences::Status::OK) {
    noteLegacyFault("is damaged (no document in it)");
    return false;
  }
  s_legacyFault.clear();
  if (!doc.hasEntries()) {
    // Everything has moved over: the old file is done with.
    if (unlink(s_xmlFilePath.c_str()) != 0) {
      vane::log("cannot remove %s: %s", s_xmlFilePath.c_str(), std::strerror(errno));
    }
    return false;
  }
  return true;
}

void UserDefault::saveLegacy(const LegacyPreferences& doc) {
  // Written aside and renamed over: a crash leaves the old file or the new one.
  if (!host::PlistIO::writeFileAtomically(s_xmlFilePath, doc.toText())) {
    vane::log("cannot rewrite %s; its values stay there", s_xmlFilePath.c_str());
  }
}

template <typename Store>
bool UserDefault::migrate(const char* key, Store store) {
  LegacyPreferences doc;
  if (!loadLegacy(doc)) return false;
  const LegacyPreferences::Lookup found = doc.find(key);
  if (found.hasText && _store->objectForKey(key) && !_store->hasUnsavedChanges()) {
    // The store has the key on disk already, so a copy still here is one
    // whose removal failed (the folder read-only): older than the store's value.
    doc.removeAll(key);
    saveLegacy(doc);
    return false;
  }
  if (found.hasText) {
    // The old entry goes only once its value is safely in the new store;
    // every element of that name goes, so no stale twin surfaces later.
    if (store(found.text)) {
      doc.removeAll(key);
      saveLegacy(doc);
    }
    return true;
  }
  if (found.emptyMatches > 0) {
    doc.removeEmpty(key);
    saveLegacy(doc);
  }
  // Elements holding something other than text carry no value: left alone.
  return false;
}

bool UserDefault::setValue(const char* key, const DataValue& value) {
  return setValuesForKeys(ValueMap{{key, value}});
}

bool UserDefault::setValuesForKeys(const ValueMap& values) {
  ValueMap valid;
  for (const auto& entry : values) {
    if (validKey(entry.first.c_str())) valid.insert(entry);
  }
  if (valid.empty()) return false;
  // The store has said why, once for a fault that lasts (and where no
  // folder could be had, the folders said so): a line per save would only
  // repeat it.
  if (!_store->setObjects(valid)) return false;
  // Only now that the new values are on disk may the old file lose its copies.
  LegacyPreferences doc;
  if (loadLegacy(doc)) {
    int removed = 0;
    for (const auto& entry : valid) removed += doc.removeAll(entry.first.c_str());
    if (removed > 0) saveLegacy(doc);
  }
  return true;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
  if (!validKey(key)) return defaultValue;
  bool migrated = false;
  if (migrate(key, [&](const std::string& text) {
        migrated = LegacyPreferences::toBool(text);
        return _store->setObject(key, DataValue(migrated));
      })) {
    return migrated;
  }
  const DataValue* value = _store->objectForKey(key);
  return value ? value->asBool() : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
  if (!validKey(key)) return defaultValue;
  int migrated = 0;
  if (migrate(key, [&](const std::string& text) {
        migrated = LegacyPreferences::toInteger(text);
        return _store->setObject(key, DataValue(migrated));
      })) {
    return migrated;
  }
  const DataValue* value = _store->objectForKey(key);
  return value ? value->asInt() : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
  if (!validKey(key)) return defaultValue;
  std::string migrated;
  if (migrate(key, [&](const std::string& text) {
        migrated = text;
        return _store->setObject(key, DataValue(migrated));
      })) {
    return migrated;
  }
  const DataValue* value = _store->objectForKey(key);
  if (!value) return defaultValue;
  switch (value->getType()) {
    case DataValue::Type::VECTOR:
    case DataValue::Type::MAP:
    case DataValue::Type::INT_KEY_MAP:
    case DataValue::Type::NONE:
      return defaultValue;
    default:
      return value->asString();
  }
}

void UserDefault::setBoolForKey(const char* key, bool value) {
  if (validKey(key)) setValue(key, DataValue(value));
}

void UserDefault::setIntegerForKey(const char* key, int value) {
  if (validKey(key)) setValue(key, DataValue(value));
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
  if (validKey(key)) setValue(key, DataValue(value));
}

bool UserDefault::flush() { return _store->synchronize(); }

}  // namespace vane
