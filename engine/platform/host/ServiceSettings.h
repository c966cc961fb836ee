#pragma once
// The player's settings for the platform services: keys of the analytics
// and sharing services, store and mail links, and switches of the local
// stand-ins. One property-list dictionary, "services.plist" in the
// preferences folder, written by the player; nothing is built in, so every
// key is empty (or the given default) until the file sets it.
#include <string>

#include "engine/foundation/DataValue.h"

namespace vane {
namespace host {

class ServiceSettings {
 public:
  // Read on first use; reload() reads the file again.
  static const ServiceSettings& get();
  static void reload();
  // The file's full path.
  static std::string filePath();

  // The text under `key`; integers read as their decimal text; `fallback`
  // when the key is missing or of another kind.
  std::string getString(const std::string& key, const std::string& fallback = std::string()) const;
  bool getBool(const std::string& key, bool fallback) const;

  // Settings from a dictionary (tests build them this way).
  explicit ServiceSettings(ValueMap values) : _values(std::move(values)) {}

 private:
  ValueMap _values;
};

}  // namespace host
}  // namespace vane
