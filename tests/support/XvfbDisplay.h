#pragma once
// A virtual X display for tests of the window backend: starts Xvfb on a free
// display number and stops it again.
#include <sys/types.h>

#include <string>

namespace vane {
namespace test {

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  static bool available();
  // Starts the server with one screen of `screen` (WxHxDepth); false with a
  // message when it does not come up.
  bool start(std::string* error, const std::string& screen = "1024x1024x24");
  // ":N" once started.
  const std::string& name() const { return _name; }

 private:
  pid_t _pid = -1;
  std::string _name;
};

}  // namespace test
}  // namespace vane
