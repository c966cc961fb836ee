/*
 * Implements the shared file service. A relative name is first renamed through the lookup
 * dictionary, then tried in each search path with each resolution folder in turn. The first path
 * that exists is cached under the requested name. The readers resolve names this way, refuse any
 * name that stays relative, and read whole files through the host file layer. Setting the search
 * paths, the resolution order or the lookup dictionary clears the cache. Zip members are read with
 * the unzip library under a size limit and a CRC check. The property-list methods here return
 * empty or false.
 */
#include "engine/foundation/FileUtils.h"

#include <sys/stat.h>
#include <unzip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/platform/host/FileIO.h"

namespace vane {

FileUtils* FileUtils::s_sharedFileUtils = nullptr;

namespace {

// File-wide storage behind setGlobalFlag and getGlobalFlag, so every instance shares it and it
// survives destroyInstance.
bool s_globalFlag = true;

// An empty string stays empty, so an empty resolution entry adds nothing to a path: "hd" becomes
// "hd/", while "" stays "".
std::string withTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Reads a regular file whole into a malloc'd buffer; in text mode one zero
// byte follows the bytes read. Null (and *count 0) when the file does not
// open, is not a regular file or cannot be read; an empty file gives a
// buffer with *count 0.
unsigned char* readRegularFile(const std::string& path, bool text, int64_t* count) {
  *count = 0;
  // resolveForReading returns an empty path for a name found nowhere, so an unfound file fails
  // here.
  if (path.empty()) return nullptr;
  std::string bytes;
  if (host::FileIO::readWholeFile(path, &bytes) != host::FileIO::ReadResult::OK) return nullptr;
  // Callers own a malloc'd buffer (Data adopts it); text gets a terminator.
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, bytes.data(), bytes.size());
  // The extra byte is allocated in both modes, so an empty file still gets a non-null buffer; only
  // text mode writes the zero into it.
  if (text) buffer[bytes.size()] = 0;
  *count = static_cast<int64_t>(bytes.size());
  return buffer;
}

}  // namespace

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kFiles, [] { FileUtils::destroyInstance(); });
}  // namespace

// Clearing the pointer keeps the static from pointing at freed memory.
void FileUtils::destroyInstance() {
  delete s_sharedFileUtils;
  s_sharedFileUtils = nullptr;
}

bool FileUtils::init() {
  // The default resource root starts as the only search path. The empty resolution entry means no
  // resolution folder, so a fresh instance tries only the root plus the name.
  _searchPathArray.push_back(_defaultResRootPath);
  _searchResolutionsOrderArray.push_back("");
  return true;
}

// Only the path cache is cleared; the search paths, the resolution order and the lookup dictionary
// stay.
void FileUtils::purgeCachedEntries() { _fullPathCache.clear(); }

std::string FileUtils::resolveForReading(const std::string& filename) {
  if (filename.empty()) return {};
  std::string fullPath = fullPathForFilename(filename);
  // A name found nowhere comes back relative; opening it would read from
  // whatever folder the process happens to run in.
  if (!isAbsolutePath(fullPath)) return {};
  return fullPath;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
  int64_t count = 0;
  unsigned char* bytes = readRegularFile(resolveForReading(filename), true, &count);
  if (!bytes) return {};
  // Text ends at the first zero byte.
  std::string text(reinterpret_cast<const char*>(bytes));
  std::free(bytes);
  return text;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
  Data data;
  int64_t count = 0;
  unsigned char* bytes = readRegularFile(resolveForReading(filename), false, &count);
  // An empty file yields an empty Data; its one-byte buffer is freed rather than adopted.
  if (bytes && count > 0) {
    data.fastSet(bytes, count);
  } else {
    std::free(bytes);
  }
  return data;
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
  // *size is zeroed first, so every failure path reports 0.
  if (size) *size = 0;
  // mode is only checked for null; the file is always read as binary.
  if (!mode) return nullptr;
  int64_t count = 0;
  unsigned char* bytes = readRegularFile(resolveForReading(filename), false, &count);
  if (bytes && size) *size = static_cast<ssize_t>(count);
  return bytes;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size) {
  if (size) *size = 0;
  if (zipFilePath.empty()) return nullptr;
  unzFile zip = unzOpen64(zipFilePath.c_str());
  if (!zip) return nullptr;
  unsigned char* buffer = nullptr;
  do {
    // The 1 asks for a case-sensitive name match.
    if (unzLocateFile(zip, filename.c_str(), 1) != UNZ_OK) break;
    char name[261];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // The size comes from the archive; a damaged or hostile one may claim
    // anything.
    if (info.uncompressed_size > static_cast<uint64_t>(kMaxZipEntrySize)) {
      vane::log("zip member %s of %s declares %llu bytes, more than the %lld allowed", filename.c_str(),
                zipFilePath.c_str(), static_cast<unsigned long long>(info.uncompressed_size),
                static_cast<long long>(kMaxZipEntrySize));
      break;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    const size_t want = static_cast<size_t>(info.uncompressed_size);
    // malloc(0) may return null, which would look like a failure, so an empty member gets a
    // one-byte buffer.
    buffer = static_cast<unsigned char*>(std::malloc(want ? want : 1));
    if (!buffer) {
      unzCloseCurrentFile(zip);
      break;
    }
    size_t got = 0;
    while (got < want) {
      // The member is read in pieces of at most 1 MiB, as the read call takes an unsigned length;
      // for example, 2.5 MiB is read as 1, 1 and 0.5 MiB.
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(want - got, 1u << 20));
      int n = unzReadCurrentFile(zip, buffer + got, chunk);
      // A return of 0 is an early end and a negative one is an error; either leaves got short, so
      // the check below fails.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // Closing after the whole member was read checks its CRC.
    const int closed = unzCloseCurrentFile(zip);
    // A short read or a bad CRC frees the buffer, so the caller gets either the whole intact
    // member or null.
    if (got != want || closed != UNZ_OK) {
      vane::log("zip member %s of %s is damaged (%zu of %zu bytes read%s)", filename.c_str(),
                zipFilePath.c_str(), got, want, closed == UNZ_CRCERROR ? ", checksum mismatch" : "");
      std::free(buffer);
      buffer = nullptr;
      break;
    }
    if (size) *size = static_cast<ssize_t>(want);
  } while (false);
  // Every break out of the do/while ends here, so the archive is closed on each path.
  unzClose(zip);
  return buffer;
}

std::string FileUtils::getNewFilename(const std::string& filename) const {
  auto it = _filenameLookupDict.find(filename);
  // A name missing from the dictionary is used as given.
  if (it == _filenameLookupDict.end()) return filename;
  std::string newName = it->second.asString();
  // A value with no text form (a container, say) cannot name a file.
  return newName.empty() ? filename : newName;
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
  std::string folder;
  std::string file = filename;
  // The folder is split off so that the resolution folder goes between it and the file:
  // "ui/btn.png" with "hd/" under "/res/" is checked as "/res/ui/hd/btn.png".
  const size_t slash = filename.rfind('/');
  if (slash != std::string::npos) {
    folder = filename.substr(0, slash + 1);
    file = filename.substr(slash + 1);
  }
  return getFullPathForDirectoryAndFilename(searchPath + folder + resolutionDirectory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const {
  std::string path = withTrailingSlash(directory) + filename;
  // An empty result tells the search loop that the path was not found.
  return isFileExistInternal(path) ? path : std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) {
  if (filename.empty()) return {};
  // An absolute name skips the cache, the lookup dictionary and the search.
  if (isAbsolutePath(filename)) return filename;
  auto cached = _fullPathCache.find(filename);
  // The cache is keyed by the requested name, before any rename is applied.
  if (cached != _fullPathCache.end()) return cached->second;
  const std::string newName = getNewFilename(filename);
  // Search paths form the outer loop, so every resolution folder of an earlier search path is
  // tried before any later search path.
  for (const std::string& searchPath : _searchPathArray) {
    for (const std::string& resolution : _searchResolutionsOrderArray) {
      std::string path = getPathForFilename(newName, resolution, searchPath);
      if (!path.empty()) {
        _fullPathCache[filename] = path;
        return path;
      }
    }
  }
  // Not cached, so a file that appears later is found.
  return filename;
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
  const size_t slash = relativeFile.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
  // The lookup rename applies, but no search or existence check is made; when relativeFile has no
  // slash, the name comes back bare.
  return folder + getNewFilename(filename);
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
  const std::string fullPath = fullPathForFilename(filename);
  if (fullPath.empty()) return;
  ValueMap dict = getValueMapFromFile(fullPath);
  // An unreadable file or an empty dictionary leaves the current lookup dictionary in place.
  if (dict.empty()) return;
  auto metadata = dict.find("metadata");
  if (metadata == dict.end() || metadata->second.getType() != DataValue::Type::MAP) {
    vane::log("lookup dictionary %s has no metadata dictionary; ignored", filename.c_str());
    return;
  }
  const ValueMap& meta = metadata->second.asValueMap();
  auto version = meta.find("version");
  // A missing version counts as 0 and is refused like any version other than 1.
  const int versionNumber = version == meta.end() ? 0 : version->second.asInt();
  if (versionNumber != 1) {
    vane::log("lookup dictionary %s has version %d, not 1; ignored", filename.c_str(), versionNumber);
    return;
  }
  auto filenames = dict.find("filenames");
  if (filenames == dict.end() || filenames->second.getType() != DataValue::Type::MAP) {
    vane::log("lookup dictionary %s has no filenames dictionary; ignored", filename.c_str());
    return;
  }
  // Only the filenames sub-dictionary is kept; the setter also clears the path cache.
  setFilenameLookupDictionary(filenames->second.asValueMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
  // The cache is cleared because its paths may have been found under the old renames.
  _fullPathCache.clear();
  _filenameLookupDict = filenameLookupDict;
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& requested) {
  // A copy first: the argument may be this object's own list (re-setting the
  // same order is the plain way to clear the lookup cache).
  const std::vector<std::string> searchResolutionsOrder = requested;
  _fullPathCache.clear();
  _searchResolutionsOrderArray.clear();
  bool hasEmpty = false;
  for (const std::string& order : searchResolutionsOrder) {
    if (order.empty()) hasEmpty = true;
    _searchResolutionsOrderArray.push_back(withTrailingSlash(order));
  }
  // The empty entry is appended last unless one was given, so files outside any resolution folder
  // are still found: {"hd"} becomes {"hd/", ""}.
  if (!hasEmpty) _searchResolutionsOrderArray.push_back("");
}

// Unlike the setter, this leaves the path cache as it is, so names already found keep their cached
// path until purgeCachedEntries.
void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
  std::string entry = withTrailingSlash(order);
  if (front) {
    _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), entry);
  } else {
    _searchResolutionsOrderArray.push_back(entry);
  }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const {
  return _searchResolutionsOrderArray;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& requested) {
  // A copy first: the argument may be this object's own list.
  const std::vector<std::string> searchPaths = requested;
  _fullPathCache.clear();
  _searchPathArray.clear();
  bool hasRoot = false;
  for (const std::string& entry : searchPaths) {
    // A relative entry is placed under the resource root, so "dlc" becomes the root plus "dlc/".
    std::string path = withTrailingSlash(isAbsolutePath(entry) ? entry : _defaultResRootPath + entry);
    if (path == _defaultResRootPath) hasRoot = true;
    _searchPathArray.push_back(path);
  }
  // When no entry equals the root, the root is appended last, so files directly under it can still
  // be reached.
  if (!hasRoot) _searchPathArray.push_back(_defaultResRootPath);
}

void FileUtils::addSearchPath(const std::string& searchpath, bool front) {
  // Uses the same path rule as setSearchPaths, without the root check or clearing the cache.
  std::string path = withTrailingSlash(isAbsolutePath(searchpath) ? searchpath : _defaultResRootPath + searchpath);
  if (front) {
    _searchPathArray.insert(_searchPathArray.begin(), path);
  } else {
    _searchPathArray.push_back(path);
  }
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return _searchPathArray; }

bool FileUtils::isFileExist(const std::string& filename) {
  if (filename.empty()) return false;
  // An absolute path is checked directly with the platform, without the cache.
  if (isAbsolutePath(filename)) return isFileExistInternal(filename);
  if (_fullPathCache.count(filename)) return true;
  // The search caches every hit under the requested name.
  fullPathForFilename(filename);
  return _fullPathCache.count(filename) > 0;
}

// Only a leading '/' counts as absolute, and an empty path is never absolute.
bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

void FileUtils::setGlobalFlag(bool flag) { s_globalFlag = flag; }

bool FileUtils::getGlobalFlag() const { return s_globalFlag; }

// The base class parses no property lists, so loadFilenameLookupDictionaryFromFile loads nothing
// unless a subclass overrides this.
ValueMap FileUtils::getValueMapFromFile(const std::string&) { return {}; }

// The base class writes nothing and reports failure.
bool FileUtils::writeToFile(const ValueMap&, const std::string&) { return false; }

ValueVector FileUtils::getValueVectorFromFile(const std::string&) { return {}; }

}  // namespace vane
