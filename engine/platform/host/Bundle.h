#pragma once
// Where the game's read-only resources live on Linux.
#include <string>

namespace vane {
namespace host {

class Bundle {
 public:
  // The resource folder as an absolute path ending with '/': the folder named
  // by $DOTVANE_RESOURCES, else resources/ beside the executable, else the
  // installed share/dotvane/resources/, else the source tree's resources/.
  // Empty when none of them exists.
  static std::string resourceRoot();

  // The folder holding the running executable, ending with '/'; empty when
  // it cannot be told.
  static std::string executableDir();
};

}  // namespace host
}  // namespace vane
