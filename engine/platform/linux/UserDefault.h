#pragma once
// The engine's store of small settings that outlive the process: booleans,
// integers and strings by key. Values live in the preferences store, which
// writes every change through to disk before the setter returns.
//
// Values still held by the old XML file "UserDefault.xml" (in the cache
// folder) move over key by key as they are read or written: the value is
// stored and on disk first, and only then taken out of the old file, which
// is itself replaced atomically and removed once it holds no entries.
//
// A null or empty key is refused: getters answer the default, setters do
// nothing. Main thread only.
#include <memory>
#include <string>

#include "engine/platform/host/PreferencesStore.h"

namespace vane {

class LegacyPreferences;

class UserDefault {
 public:
  // Sets the old file's path on first use, then answers the store, creating
  // it (and loading the preferences file) when needed.
  static UserDefault* getInstance();
  // Deletes the store; the old file's path stays as it was.
  static void destroyInstance();

  bool getBoolForKey(const char* key, bool defaultValue);
  int getIntegerForKey(const char* key, int defaultValue);
  std::string getStringForKey(const char* key, const std::string& defaultValue);

  void setBoolForKey(const char* key, bool value);
  void setIntegerForKey(const char* key, int value);
  void setStringForKey(const char* key, const std::string& value);
  // Several values (booleans, integers, strings) written to disk in one
  // replacement of the file, so a process killed meanwhile leaves all of them
  // or none; a single setter writes at once as well. Entries with an empty
  // key are refused. True when the values are on disk.
  bool setValuesForKeys(const ValueMap& values);

  // Writes any change a failed write left behind; true when all is on disk.
  bool flush();

  // Where the old XML file is looked for; empty before the first getInstance.
  static const std::string& getXMLFilePath();

  host::PreferencesStore& store() { return *_store; }

 private:
  UserDefault();
  ~UserDefault();

  static void initXMLFilePath();
  static bool isXMLFileExist();

  bool validKey(const char* key) const;
  // Parses the old file into `doc`; false when there is nothing to use.
  bool loadLegacy(LegacyPreferences& doc);
  void saveLegacy(const LegacyPreferences& doc);
  // The old file's text for the key, if any: stores it with `store` (which
  // must report the value on disk) and then takes the key out of the file.
  template <typename Store>
  bool migrate(const char* key, Store store);
  bool setValue(const char* key, const DataValue& value);

  std::unique_ptr<host::PreferencesStore> _store;
};

}  // namespace vane
