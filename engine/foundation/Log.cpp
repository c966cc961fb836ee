#include "engine/foundation/Log.h"

#include <cstdio>

#include "engine/foundation/Console.h"
#include "engine/foundation/Director.h"

namespace vane {

void logv(const char* format, va_list args) {
  // One byte more than the message for its newline, one for the zero.
  char buffer[kMaxLogLength + 2];
  if (std::vsnprintf(buffer, kMaxLogLength + 1, format, args) < 0) return;
  size_t length = 0;
  while (buffer[length] != '\0') ++length;
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  std::fprintf(stdout, "vane: %s", buffer);
  std::fflush(stdout);
  // Never creates a director only to log.
  if (Director* director = Director::peekInstance()) {
    if (Console* console = director->getConsole()) console->log(buffer);
  }
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

}  // namespace vane
