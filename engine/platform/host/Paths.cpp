#include "engine/platform/host/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

namespace {

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::string Paths::xdgDir(const char* variable, const char* fallbackUnderHome) {
  std::string base;
  // The XDG rules ignore relative values.
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') {
    base = value;
  } else {
    const std::string home = homeDir();
    if (home.empty()) return {};
    base = home + "/" + fallbackUnderHome;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/dotvane/";
  if (!makeDirs(dir, 0700)) {
    vane::log("cannot create the folder %s: %s", dir.c_str(), std::strerror(errno));
  }
  return dir;
}

std::string Paths::writableDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

std::string Paths::preferencesDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

std::string Paths::cacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

}  // namespace host
}  // namespace vane
