#include "engine/platform/host/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vane {
namespace host {

namespace {

// An absolute, symlink-free form of an existing folder, ending with '/'.
std::string existingDir(const std::string& path) {
  if (path.empty()) return {};
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return {};
  struct stat st;
  if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string dir = resolved;
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string Bundle::executableDir() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  std::string exe(buffer, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1);
}

std::string Bundle::resourceRoot() {
  // An explicit choice wins, even when it names nothing: silently reading
  // resources from elsewhere would hide the mistake.
  if (const char* env = std::getenv("DOTVANE_RESOURCES")) {
    if (*env) return existingDir(env);
  }
  std::vector<std::string> candidates;
  const std::string exeDir = executableDir();
  if (!exeDir.empty()) {
    candidates.push_back(exeDir + "resources");
    candidates.push_back(exeDir + "../share/dotvane/resources");
  }
#ifdef VANE_SOURCE_RESOURCES_DIR
  candidates.push_back(VANE_SOURCE_RESOURCES_DIR);
#endif
  for (const std::string& candidate : candidates) {
    std::string dir = existingDir(candidate);
    if (!dir.empty()) return dir;
  }
  return {};
}

}  // namespace host
}  // namespace vane
