#include "engine/foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "engine/foundation/Console.h"
#include "engine/foundation/ControlBytes.h"

namespace vane {

namespace {
// The console log lines are offered to. Any thread may log while the
// director is made and ended: the console is set and cleared under the lock
// its use takes, so it cannot go while a line is handed to it.
std::mutex s_forwardMutex;
Console* s_forwardTo = nullptr;
}  // namespace

void setLogConsole(Console* console) {
  std::lock_guard<std::mutex> lock(s_forwardMutex);
  s_forwardTo = console;
}

void clearLogConsole(Console* console) {
  std::lock_guard<std::mutex> lock(s_forwardMutex);
  if (s_forwardTo == console) s_forwardTo = nullptr;
}

void logv(const char* format, va_list args) {
  char buffer[kMaxLogLength + 1];
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) return;
  // Names from outside may hold control bytes: only the line's own ending
  // stays one.
  const std::string line = escapeControlBytes(buffer) + "\n";
  std::fprintf(stdout, "vane: %s", line.c_str());
  std::fflush(stdout);
  std::lock_guard<std::mutex> lock(s_forwardMutex);
  if (s_forwardTo) s_forwardTo->log(line.c_str());
}

void log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

}  // namespace vane
