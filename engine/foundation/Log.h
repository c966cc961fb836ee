#pragma once
// Engine logging: "vane: " and the message on standard output, offered to
// the director's console too.
#include <cstdarg>

namespace vane {

// The longest message kept; longer ones are cut there.
constexpr int kMaxLogLength = 16380;

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

class Console;
// The console log lines are offered to (the shared director's), or none;
// clearing names the console so that an older one leaving clears nothing.
// Once clearLogConsole returns, no thread hands the console a line.
void setLogConsole(Console* console);
void clearLogConsole(Console* console);

}  // namespace vane
