#include "engine/foundation/Log.h"

#include <cstdio>
#include <string>

#include "engine/foundation/Console.h"
#include "engine/foundation/ControlBytes.h"
#include "engine/foundation/Director.h"

namespace vane {

void logv(const char* format, va_list args) {
  char buffer[kMaxLogLength + 1];
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) return;
  // Names from outside may hold control bytes: only the line's own ending
  // stays one.
  const std::string line = escapeControlBytes(buffer) + "\n";
  std::fprintf(stdout, "vane: %s", line.c_str());
  std::fflush(stdout);
  // Never creates a director only to log.
  if (Director* director = Director::peekInstance()) {
    if (Console* console = director->getConsole()) console->log(line.c_str());
  }
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

}  // namespace vane
