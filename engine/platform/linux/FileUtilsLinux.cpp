/*
 * Resolves file lookups on Linux. Relative paths are looked up under the resource root that
 * host::Bundle gives at construction, absolute paths as given, and only regular files count as
 * existing. getInstance builds the shared object on first use and drops it if init fails, so a
 * later call tries again. Property list reads resolve the name first; an unresolved name gives an
 * empty map or vector without reading anything.
 */
#include "engine/platform/linux/FileUtilsLinux.h"

#include <sys/stat.h>

#include "engine/platform/host/Bundle.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/host/PlistIO.h"

namespace vane {

namespace {

// On Linux fopen opens a folder as well; a resource is a regular file.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
  if (!s_sharedFileUtils) {
    s_sharedFileUtils = new FileUtilsLinux();
    if (!s_sharedFileUtils->init()) {
      delete s_sharedFileUtils;
      s_sharedFileUtils = nullptr;
    }
  }
  return s_sharedFileUtils;
}

FileUtilsLinux::FileUtilsLinux() { _defaultResRootPath = host::Bundle::resourceRoot(); }

FileUtilsLinux::~FileUtilsLinux() = default;

std::string FileUtilsLinux::getWritablePath() const { return host::Paths::writableDir(); }

bool FileUtilsLinux::isFileExistInternal(const std::string& path) const {
  if (path.empty()) return false;
  // Absolute paths bypass the resource root entirely.
  if (isAbsolutePath(path)) return isRegularFile(path);
  // Relative paths name resources, never files in the working folder.
  if (_defaultResRootPath.empty()) return false;
  // Joined without a separator: a root of "/res/" and "a.png" give "/res/a.png".
  return isRegularFile(_defaultResRootPath + path);
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
  std::string folder = directory;
  if (!isAbsolutePath(folder)) {
    if (_defaultResRootPath.empty()) return {};
    folder = _defaultResRootPath + folder;
  }
  // A directory "ui" under the root "/res/" becomes "/res/ui/", so the filename lands inside it.
  if (folder.back() != '/') folder += '/';
  std::string path = folder + filename;
  return isRegularFile(path) ? path : std::string();
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
  const std::string fullPath = resolveForReading(filename);
  // An empty path means the file was not found, so nothing is read.
  if (fullPath.empty()) return {};
  return host::PlistIO::readMap(fullPath);
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
  const std::string fullPath = resolveForReading(filename);
  if (fullPath.empty()) return {};
  return host::PlistIO::readVector(fullPath);
}

bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath) {
  return host::PlistIO::writeFile(DataValue(dict), fullPath);
}

}  // namespace vane
