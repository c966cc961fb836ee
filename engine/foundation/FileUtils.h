#pragma once
// The engine's single file service: turns short resource names into full
// paths through the search paths and resolution folders (remembering every
// hit), renames files through an optional lookup dictionary, and reads whole
// files, zip-archive members and property lists.
//
// A name found nowhere comes back unchanged from fullPathForFilename, but the
// readers never open such a name relative to the working folder: a resource
// is read only from under the resource root or a search path.
//
// The class is abstract; getInstance creates the platform's subclass.
// Main thread only, except reads by absolute path, which touch no state.
#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/Data.h"
#include "engine/foundation/DataValue.h"

namespace vane {

class FileUtils {
 public:
  // Members of zip archives larger than this are refused rather than
  // allocated on the archive's word.
  static constexpr int64_t kMaxZipEntrySize = int64_t(256) << 20;

  static FileUtils* getInstance();
  static void destroyInstance();

  virtual ~FileUtils();

  FileUtils(const FileUtils&) = delete;
  FileUtils& operator=(const FileUtils&) = delete;

  virtual void purgeCachedEntries();

  // The file as text, up to its first zero byte; empty when it cannot be read.
  virtual std::string getStringFromFile(const std::string& filename);
  // The file's bytes; empty when it cannot be read.
  virtual Data getDataFromFile(const std::string& filename);
  // A malloc'd buffer with the file's bytes (the caller frees it) and its
  // length in *size; null with *size 0 when the file cannot be read.
  virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
  // A malloc'd buffer with the member's bytes (the caller frees it); null with
  // *size 0 when the archive or member cannot be read whole and intact.
  virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                            ssize_t* size);

  virtual std::string fullPathForFilename(const std::string& filename);
  virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
  virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
  virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

  virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
  virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
  virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
  virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
  void addSearchPath(const std::string& path, bool front = false);
  virtual const std::vector<std::string>& getSearchPaths() const;

  // The folder for files the program writes, ending with '/'.
  virtual std::string getWritablePath() const = 0;

  virtual bool isFileExist(const std::string& filename);
  virtual bool isAbsolutePath(const std::string& path) const;

  virtual void setGlobalFlag(bool flag);
  virtual bool getGlobalFlag() const;

  // Property lists: the root dictionary or array, empty when the file cannot
  // be read or holds another kind of root.
  virtual ValueMap getValueMapFromFile(const std::string& filename);
  // Writes the dictionary as a property list to the path as given (no
  // lookup); false when it could not be written.
  virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
  virtual ValueVector getValueVectorFromFile(const std::string& filename);

  // Requested name -> full path of every successful lookup so far.
  const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }
  const std::string& getDefaultResourceRootPath() const { return _defaultResRootPath; }
  const ValueMap& getFilenameLookupDictionary() const { return _filenameLookupDict; }

 protected:
  FileUtils();

  virtual bool init();
  virtual std::string getNewFilename(const std::string& filename) const;
  virtual bool isFileExistInternal(const std::string& path) const = 0;
  virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                         const std::string& searchPath) const;
  virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                         const std::string& filename) const;

  // The full path of a resource to open, or empty when it was found nowhere.
  std::string resolveForReading(const std::string& filename);

  ValueMap _filenameLookupDict;
  std::vector<std::string> _searchResolutionsOrderArray;
  std::vector<std::string> _searchPathArray;
  std::string _defaultResRootPath;
  std::unordered_map<std::string, std::string> _fullPathCache;

  static FileUtils* s_sharedFileUtils;
};

}  // namespace vane
