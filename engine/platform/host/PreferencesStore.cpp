#include "engine/platform/host/PreferencesStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "engine/foundation/Log.h"
#include "engine/platform/host/FileIO.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"

namespace vane {
namespace host {

namespace {

using FileIO::ReadResult;

bool pathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Scalars compare by value, so setting what is stored already writes nothing.
bool sameValue(const DataValue& a, const DataValue& b) {
  if (a.getType() != b.getType()) return false;
  switch (a.getType()) {
    case DataValue::Type::BOOLEAN: return a.asBool() == b.asBool();
    case DataValue::Type::INTEGER: return a.asInt() == b.asInt();
    case DataValue::Type::STRING: return a.asString() == b.asString();
    default: return false;
  }
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Holds an exclusive lock on the file's folder (the file itself is replaced
// by each write, so it cannot carry the lock): two processes writing the
// same preferences take turns reading, merging and replacing it. The wait
// is bounded: a holder that was stopped (or hangs) must not freeze the game.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int waitMs)
      : _fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Without the folder (or locks) there is nothing to wait for: the write
    // goes ahead and fails or succeeds on its own.
    if (_fd < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (flock(_fd, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _busy = true;
  }
  ~FolderLock() {
    if (_fd >= 0) close(_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Another process held the lock for the whole wait.
  bool busy() const { return _busy; }

 private:
  int _fd;
  bool _busy = false;
};

}  // namespace

bool PreferencesStore::FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

PreferencesStore::FileStamp PreferencesStore::stampOfFile() const {
  FileStamp stamp;
  struct stat st;
  if (stat(_path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  return stamp;
}

std::string PreferencesStore::defaultPath() { return Paths::fileIn(Paths::preferencesDir(), "preferences.plist"); }

PreferencesStore::PreferencesStore(std::string path) : _path(std::move(path)) {
  // No folder to keep preferences in: they live in memory for this run.
  if (_path.empty()) return;
  removeStaleTemporaries();
  load();
}

void PreferencesStore::removeStaleTemporaries() {
  const size_t slash = _path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : _path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? _path : _path.substr(slash + 1);
  DIR* folder = opendir(dir.c_str());
  if (!folder) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    // Exactly the writer's pattern: the name, a dot, six letters or digits.
    const std::string name = entry->d_name;
    if (name.size() != base.size() + FileIO::kTemporarySuffixLength || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.') {
      continue;
    }
    bool pattern = true;
    for (size_t k = base.size() + 1; k < name.size(); ++k) {
      const char c = name[k];
      pattern = pattern && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    struct stat st;
    const std::string full = dir + "/" + name;
    if (!pattern || lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (now - st.st_mtime < kStaleTemporarySeconds) continue;
    if (unlink(full.c_str()) == 0) ++_removedTemporaries;
  }
  closedir(folder);
  if (_removedTemporaries > 0) {
    vane::log("removed %d stale temporary file(s) of %s left by interrupted writes", _removedTemporaries,
              _path.c_str());
  }
}

void PreferencesStore::load() {
  // Taken before reading: a write that lands in between shows as a change later.
  _stamp = stampOfFile();
  std::string bytes;
  int error = 0;
  const ReadResult result = FileIO::readWholeFile(_path, &bytes, &error);
  switch (result) {
    case ReadResult::MISSING:
      _loadState = LoadState::FRESH;
      return;
    case ReadResult::NOT_A_FILE:
    case ReadResult::FAILED:
      if (!FileIO::refusalLogged(result, error)) {
        vane::log("cannot read the preferences file %s: %s", _path.c_str(), std::strerror(error));
      }
      moveAside("unreadable", "the preferences start empty");
      return;
    case ReadResult::OK:
      break;
  }
  // Our own writes never leave an empty or partial file, so either means damage.
  DataValue root = bytes.empty() ? DataValue() : PlistIO::parse(bytes.data(), bytes.size(), _path);
  if (root.getType() != DataValue::Type::MAP) {
    moveAside(bytes.empty() ? "empty" : "damaged", "the preferences start empty");
    return;
  }
  _values = std::move(root.asValueMap());
  _loadState = LoadState::LOADED;
}

void PreferencesStore::moveAside(const char* why, const char* outcome) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string target = _path + ".damaged-" + stamp;
  for (int n = 2; pathExists(target) && n < 1000; ++n) {
    target = _path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  if (!pathExists(target) && rename(_path.c_str(), target.c_str()) == 0) {
    _movedAsidePath = target;
    _loadState = LoadState::MOVED_ASIDE;
    vane::log("the preferences file %s was %s; it was moved to %s and %s", _path.c_str(), why, target.c_str(),
              outcome);
    return;
  }
  _loadState = LoadState::UNUSABLE;
  vane::log("the preferences file %s was %s and cannot be moved aside (%s); changes stay in memory only",
            _path.c_str(), why, std::strerror(errno));
}

void PreferencesStore::refresh() {
  if (_loadState == LoadState::UNUSABLE || _path.empty()) return;
  const FileStamp now = stampOfFile();
  // A file gone since is not news: what this store holds is written back with the next change.
  if (!now.exists || now == _stamp) return;
  std::string bytes;
  if (FileIO::readWholeFile(_path, &bytes) != ReadResult::OK) return;
  DataValue root = bytes.empty() ? DataValue() : PlistIO::parse(bytes.data(), bytes.size(), _path);
  if (root.getType() != DataValue::Type::MAP) {
    // Damaged by someone else while this store ran: kept aside like damage found at start.
    moveAside(bytes.empty() ? "empty" : "damaged", "the preferences in memory are written anew");
    _dirty = true;
    return;
  }
  ValueMap merged = std::move(root.asValueMap());
  for (const std::string& key : _changedKeys) {
    auto mine = _values.find(key);
    if (mine == _values.end()) {
      merged.erase(key);
    } else {
      merged[key] = mine->second;
    }
  }
  _values = std::move(merged);
  _stamp = now;
}

const DataValue* PreferencesStore::objectForKey(const std::string& key) {
  refresh();
  auto it = _values.find(key);
  return it == _values.end() ? nullptr : &it->second;
}

bool PreferencesStore::setObject(const std::string& key, const DataValue& value) {
  refresh();
  store(key, value);
  return synchronize();
}

bool PreferencesStore::setObjects(const ValueMap& values) {
  refresh();
  for (const auto& entry : values) store(entry.first, entry.second);
  return synchronize();
}

void PreferencesStore::store(const std::string& key, const DataValue& value) {
  auto it = _values.find(key);
  if (it != _values.end() && sameValue(it->second, value)) return;
  _values[key] = value;
  _changedKeys.insert(key);
  _dirty = true;
}

bool PreferencesStore::removeObject(const std::string& key) {
  refresh();
  if (_values.erase(key) > 0) {
    _changedKeys.insert(key);
    _dirty = true;
  }
  return synchronize();
}

bool PreferencesStore::synchronize() {
  if (!_dirty) return true;
  if (_loadState == LoadState::UNUSABLE || _path.empty()) return false;
  // Once the lock was not had, later saves only try it until one gets it:
  // a program ending while the holder stays stopped must not wait again and
  // again, once per value it saves.
  FolderLock lock(folderOf(_path), _lockBusy ? 0 : kLockWaitMs);
  if (lock.busy()) {
    if (!_lockBusy) {
      vane::log("the preferences folder of %s is locked by another process; the changes stay in memory and are "
                "written with the next save",
                _path.c_str());
    }
    _lockBusy = true;
    return false;
  }
  _lockBusy = false;
  // Under the lock no other store replaces the file between this read and the write.
  refresh();
  if (_loadState == LoadState::UNUSABLE) return false;
  std::string error;
  // Preferences and saved rounds are the player's own: readable by no one else.
  if (!FileIO::writeAtomically(_path, PlistIO::toXml(DataValue(_values)), 0600, &error)) {
    // A full disk stays full: the same fault is said once, not at every save.
    if (error != _writeFault) {
      vane::log("%s; the preferences not written stay in memory and are written with the next save", error.c_str());
    }
    _writeFault = error;
    return false;
  }
  _writeFault.clear();
  _stamp = stampOfFile();
  _changedKeys.clear();
  _dirty = false;
  return true;
}

}  // namespace host
}  // namespace vane
