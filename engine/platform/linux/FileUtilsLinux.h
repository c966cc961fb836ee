#pragma once
// The file service on Linux: relative paths resolve against the resource
// folder, absolute ones against the file system; only regular files count as
// existing. Property lists are XML, read and written through host::PlistIO.
#include "engine/foundation/FileUtils.h"

namespace vane {

class FileUtilsLinux : public FileUtils {
 public:
  FileUtilsLinux();
  ~FileUtilsLinux() override;

  // $XDG_DATA_HOME/dotvane/, created when missing.
  std::string getWritablePath() const override;

  ValueMap getValueMapFromFile(const std::string& filename) override;
  ValueVector getValueVectorFromFile(const std::string& filename) override;
  bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;

 protected:
  bool isFileExistInternal(const std::string& path) const override;
  std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                 const std::string& filename) const override;
};

}  // namespace vane
