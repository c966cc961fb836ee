/*
 * Copies the text byte by byte, writing each control byte as \x and two lowercase hex digits and
 * every other byte unchanged.
 */
#include "engine/foundation/ControlBytes.h"

namespace vane {

std::string escapeControlBytes(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      // High nibble first, so 0x1b gives '1' then 'b'.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vane
