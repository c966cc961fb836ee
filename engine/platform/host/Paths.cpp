#include "engine/platform/host/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/foundation/Log.h"
#include "engine/platform/host/FileIO.h"

namespace vane {
namespace host {

namespace {

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that cannot be made stays so for the run: said once per folder,
// however often it is asked for, from whichever thread.
void sayFolderUnusable(const std::string& dir, int error, const char* outcome) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(mutex);
  if (!told.insert(dir).second) return;
  vane::log("cannot create the folder %s (%s): %s", dir.c_str(), std::strerror(error), outcome);
}

}  // namespace

std::string Paths::homeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

bool Paths::makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    pos = slash + 1;
    if (partial.empty()) continue;  // the leading '/' of an absolute path
    if (mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  return isDirectory(path);
}

std::string Paths::xdgDir(const char* variable, const char* fallbackUnderHome, const char* outcome) {
  std::string base;
  // The XDG rules ignore relative values.
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') {
    base = value;
  } else {
    const std::string home = homeDir();
    if (home.empty()) {
      static bool told = false;
      if (!told) vane::log("no home folder (neither HOME nor the password database names one): nothing is kept between runs");
      told = true;
      return {};
    }
    base = home + "/" + fallbackUnderHome;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/dotvane/";
  if (!makeDirs(dir, 0700)) {
    // Nothing is written into a folder that is not there (a path through
    // a file or a symlink loop): the callers keep it in memory instead.
    sayFolderUnusable(dir, errno, outcome);
    return {};
  }
  return dir;
}

std::string Paths::fileIn(const std::string& dir, const std::string& name) {
  return dir.empty() ? std::string() : dir + name;
}

std::string Paths::writableDir() {
  return xdgDir("XDG_DATA_HOME", ".local/share", "the game's files (the leaderboards among them) are not kept after this run");
}

std::string Paths::preferencesDir() {
  return xdgDir("XDG_CONFIG_HOME", ".config",
                "the preferences and the round being played are not kept after this run");
}

std::string Paths::cacheDir() {
  return xdgDir("XDG_CACHE_HOME", ".cache", "preferences of older versions kept there are not read");
}

std::string Paths::stateDir() { return xdgDir("XDG_STATE_HOME", ".local/state", "the analytics log is not kept"); }

namespace {

// The pictures line of the user-dirs file: XDG_PICTURES_DIR="$HOME/..." or
// an absolute path; anything else is not understood and ignored.
std::string picturesFromUserDirs(const std::string& home) {
  std::string config;
  const char* value = std::getenv("XDG_CONFIG_HOME");
  if (value && value[0] == '/') {
    config = value;
  } else if (!home.empty()) {
    config = home + "/.config";
  } else {
    return {};
  }
  // Read as every outside file is: something else in its place (a FIFO)
  // is refused at once rather than waited on.
  std::string text;
  if (FileIO::readWholeFile(config + "/user-dirs.dirs", &text) != FileIO::ReadResult::OK) return {};
  std::istringstream file(text);
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(file, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string path = line.substr(key.size(), end - key.size());
    if (path.compare(0, 6, "$HOME/") == 0) {
      if (home.empty()) return {};
      path = home + path.substr(5);
    }
    if (path.empty() || path[0] != '/' || path.find('$') != std::string::npos) return {};
    return path;
  }
  return {};
}

}  // namespace

std::string Paths::picturesDir() {
  const std::string home = homeDir();
  std::string dir;
  const char* value = std::getenv("XDG_PICTURES_DIR");
  if (value && value[0] == '/') dir = value;
  if (dir.empty()) dir = picturesFromUserDirs(home);
  if (dir.empty() && !home.empty()) dir = home + "/Pictures";
  if (dir.empty()) return {};
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The pictures folder is the user's own, readable by their other programs.
  if (!makeDirs(dir, 0755)) {
    sayFolderUnusable(dir, errno, "shared pictures are not written");
    return {};
  }
  return dir;
}

}  // namespace host
}  // namespace vane
