#pragma once
// Engine logging: "vane: " and the message, on standard output.
#include <cstdarg>

namespace vane {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logv(const char* format, va_list args);

}  // namespace vane
