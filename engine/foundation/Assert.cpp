#include "engine/foundation/Assert.h"

#include <cstdio>
#include <cstdlib>

#include "engine/foundation/ControlBytes.h"
#include "engine/foundation/Log.h"

namespace vane {

void assertFailed(const char* condition, const char* file, int line, const std::string& message) {
  log("Assertion failed: %s (%s) at %s:%d", message.c_str(), condition, file, line);
  // The log goes to standard output; the error stream is what survives a
  // crash report, so the message goes there too.
  std::fprintf(stderr, "vane: Assertion failed: %s (%s) at %s:%d\n", escapeControlBytes(message).c_str(),
               condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vane
