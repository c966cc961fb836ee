#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes; and an environment variable set for a scope.
#include <string>

#include "support/ScopedEnv.h"

namespace vane {
namespace test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder, absolute, without a trailing '/'.
  const std::string& path() const { return _path; }
  // path() + "/" + relative.
  std::string at(const std::string& relative) const;

  // Writes a file (making its folders), returning its full path.
  std::string write(const std::string& relative, const std::string& contents) const;
  // Makes a folder (and its parents), returning its full path.
  std::string mkdir(const std::string& relative) const;

 private:
  std::string _path;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace test
}  // namespace vane
