#pragma once
// Invariant checks that hold in every build type: a failed check logs the
// condition, the message and where it failed, then ends the process. Used
// where carrying on would read or write memory the wrong way.
#include <string>

namespace vane {

[[noreturn]] void assertFailed(const char* condition, const char* file, int line,
                               const std::string& message);

}  // namespace vane

#define VANE_ASSERT(cond, msg)                                    \
  do {                                                            \
    if (!(cond)) ::vane::assertFailed(#cond, __FILE__, __LINE__, (msg)); \
  } while (0)
