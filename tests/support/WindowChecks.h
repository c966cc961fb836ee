#pragma once
// Checks of the window backend on a virtual X display, run by the test
// program started again for this test alone, so SDL's process-wide state
// (and what its libraries keep until exit) stays out of the other tests. The
// child's output comes back with the test's failure. Skips without Xvfb.
#include <functional>
#include <string>

namespace vane {
namespace test {

void checkOnVirtualDisplay(const std::function<void()>& checks, const std::string& screen = "1024x1024x24");

}  // namespace test
}  // namespace vane
