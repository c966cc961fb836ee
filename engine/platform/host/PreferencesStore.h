#pragma once
// The typed key-value store behind the engine's preferences: one XML
// property list holding a dictionary. Every change is written through: when
// a setter returns true the value is on disk (temporary file, flushed,
// renamed over the old file, folder flushed), so a process that dies right
// after it loses nothing. A file that cannot be read, or is not such a
// dictionary, is moved aside and reported, never written over.
//
// Another process (a second copy of the game) may share the file: a store
// rereads it when it has changed on disk, and a write puts this store's own
// changes on top of what the file holds then, so neither loses the other's.
// Writes take turns through a lock on the folder, waited for kLockWaitMs at
// most: when another process keeps it (stopped, or hung), the changes stay
// in memory, one line is logged, and the next save tries again without
// waiting until one gets the lock and writes them all.
#include <sys/types.h>

#include <ctime>
#include <set>
#include <string>

#include "engine/foundation/DataValue.h"

namespace vane {
namespace host {

class PreferencesStore {
 public:
  enum class LoadState {
    FRESH,        // no file yet
    LOADED,       // the file was read
    MOVED_ASIDE,  // the file was damaged and now lies at movedAsidePath()
    UNUSABLE,     // the file was damaged and could not be moved: nothing is written
  };

  // The file the game uses: preferences.plist in the preferences folder.
  static std::string defaultPath();

  // Loads the file at `path` (see LoadState), after removing the stale
  // temporary files that writes of it left behind when a process died
  // mid-write (named after the file plus ".XXXXXX", unchanged for longer
  // than kStaleTemporarySeconds, so another process's write in flight is
  // left alone).
  explicit PreferencesStore(std::string path);
  static constexpr int kStaleTemporarySeconds = 600;
  // How many stale temporaries the last open removed.
  int removedTemporaries() const { return _removedTemporaries; }

  const std::string& path() const { return _path; }
  LoadState loadState() const { return _loadState; }
  const std::string& movedAsidePath() const { return _movedAsidePath; }

  // The stored value, or null when the key is absent; valid until the next
  // call on the store.
  const DataValue* objectForKey(const std::string& key);

  // How long a save waits for the folder lock.
  static constexpr int kLockWaitMs = 2000;

  // Stores the value and writes the file. True when the change is on disk;
  // false when the write failed or the folder stayed locked (the change is
  // kept and written with the next change or synchronize) or the store is
  // unusable.
  bool setObject(const std::string& key, const DataValue& value);
  // Stores every value and writes the file once: on disk they all change
  // together (a process killed meanwhile leaves all of them or none). The
  // answer is setObject's.
  bool setObjects(const ValueMap& values);
  bool removeObject(const std::string& key);

  // Writes any change not on disk yet; true when nothing is left unsaved.
  bool synchronize();
  bool hasUnsavedChanges() const { return _dirty; }
  // The last save found the folder locked by another process.
  bool isLockBusy() const { return _lockBusy; }

  const ValueMap& values() const { return _values; }

 private:
  // What identifies one version of the file on disk.
  struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
  };
  FileStamp stampOfFile() const;

  void load();
  // Puts one value in memory, marked for the next write (unless it is stored already).
  void store(const std::string& key, const DataValue& value);
  // Takes in what another process wrote since this store last read or wrote
  // the file, keeping this store's unsaved changes on top.
  void refresh();
  void removeStaleTemporaries();
  void moveAside(const char* why, const char* outcome);

  std::string _path;
  ValueMap _values;
  LoadState _loadState = LoadState::FRESH;
  std::string _movedAsidePath;
  bool _dirty = false;
  std::set<std::string> _changedKeys;  // set or removed since the last write
  FileStamp _stamp;                    // the file as last read or written
  int _removedTemporaries = 0;
  bool _lockBusy = false;
  std::string _writeFault;  // the failure to write said last; empty once a write succeeds
};

}  // namespace host
}  // namespace vane
