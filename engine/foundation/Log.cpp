#include "engine/foundation/Log.h"

#include <cstdio>
#include <string>

namespace vane {

void logv(const char* format, va_list args) {
  char stackBuffer[512];
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
  va_end(copy);
  if (needed < 0) return;
  std::string line = "vane: ";
  if (static_cast<size_t>(needed) < sizeof stackBuffer) {
    line += stackBuffer;
  } else {
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), format, args);
    big.resize(static_cast<size_t>(needed));
    line += big;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

}  // namespace vane
