#pragma once
// Where a sound named relative to the resources is found.
#include <string>

namespace vane {

class VSUtilities {
 public:
  // An absolute path comes back unchanged (the sound reader refuses what is
  // not a regular file, with the reason); otherwise the regular file of that
  // name in the resource folder, or empty when there is no such file (sounds
  // are never read from the working folder).
  static std::string fullPathFromRelativePath(const std::string& path);
};

}  // namespace vane
