/*
 * Reads services.plist into one process-wide ServiceSettings, built on the first get and replaced
 * whole by reload, and answers typed lookups from its dictionary, giving the fallback when a key
 * is absent or holds another type.
 */
#include "engine/platform/host/ServiceSettings.h"

#include <sys/stat.h>

#include <memory>

#include "engine/foundation/Log.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"

namespace vane {
namespace host {

namespace {

// Owns the one object that get returns; reload replaces it, destroying the object before it.
std::unique_ptr<ServiceSettings>& current() {
  static std::unique_ptr<ServiceSettings> settings;
  return settings;
}

}  // namespace

std::string ServiceSettings::filePath() { return Paths::fileIn(Paths::preferencesDir(), "services.plist"); }

void ServiceSettings::reload() {
  const std::string path = filePath();
  struct stat st;
  ValueMap values;
  // A missing file is not logged and simply leaves every setting empty; an existing file that
  // yields an empty map is logged, whether unreadable or an empty dictionary.
  if (stat(path.c_str(), &st) == 0) {
    values = PlistIO::readMap(path);
    if (values.empty()) vane::log("service settings: %s holds no dictionary; every setting is empty", path.c_str());
  }
  current() = std::make_unique<ServiceSettings>(std::move(values));
}

const ServiceSettings& ServiceSettings::get() {
  if (!current()) reload();
  return *current();
}

std::string ServiceSettings::getString(const std::string& key, const std::string& fallback) const {
  const auto it = _values.find(key);
  if (it == _values.end()) return fallback;
  switch (it->second.getType()) {
    case DataValue::Type::STRING:
    case DataValue::Type::INTEGER:
      return it->second.asString();
    default:
      return fallback;
  }
}

bool ServiceSettings::getBool(const std::string& key, bool fallback) const {
  const auto it = _values.find(key);
  if (it == _values.end() || it->second.getType() != DataValue::Type::BOOLEAN) return fallback;
  return it->second.asBool();
}

}  // namespace host
}  // namespace vane
