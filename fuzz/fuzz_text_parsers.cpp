// Untrusted text through the shared parsers: base64, the UTF conversions, the
// brace notation and the bounded number reader must never read or write out of
// bounds, and the UTF conversions must round-trip whatever they accept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/foundation/EngineUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  unsigned char* decoded = nullptr;
  const int n = vane::base64Decode(data, static_cast<unsigned>(size), &decoded);
  if (decoded) {
    if (static_cast<size_t>(n) >= vane::base64DecodeCapacity(static_cast<unsigned>(size))) std::abort();
    std::free(decoded);
  } else if (n != 0) {
    std::abort();
  }

  std::u16string utf16;
  if (vane::utf8ToUtf16(text, utf16)) {
    std::string back;
    if (!vane::utf16ToUtf8(utf16, back)) std::abort();
    if (back != text.substr(0, back.size())) std::abort();
  }
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::string utf8;
  vane::utf16ToUtf8(units, utf8);

  vane::rectFromString(text);
  vane::pointFromString(text);
  vane::sizeFromString(text);
  vane::atofLimited(text.c_str());
  return 0;
}
