#include "engine/audio/VSUtilities.h"

#include <sys/stat.h>

#include "engine/platform/host/Bundle.h"

namespace vane {

std::string VSUtilities::fullPathFromRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  // A name is never opened against the working folder: found among the
  // resources, or nothing.
  const std::string root = host::Bundle::resourceRoot();
  if (root.empty()) return {};
  const std::string candidate = root + path;
  struct stat info {};
  if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
  return {};
}

}  // namespace vane
