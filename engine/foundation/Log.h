#pragma once
// Engine logging: "vane: " and the message on standard output, offered to
// the director's console too.
#include <cstdarg>

namespace vane {

// The longest message kept; longer ones are cut there.
constexpr int kMaxLogLength = 16380;

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

}  // namespace vane
