#pragma once
// Text from outside (paths, folder names, console input) made safe to write
// to a terminal: its control bytes cannot drive the terminal or break a line
// into forged ones.
#include <string>

namespace vane {

// `text` with every byte below 0x20 and 0x7f written as \x and two hex
// digits (ESC as \x1b, a newline as \x0a); every other byte, UTF-8 text
// included, as it is. The log escapes its lines with it; lines written to a
// terminal some other way use it too.
std::string escapeControlBytes(const std::string& text);

}  // namespace vane
