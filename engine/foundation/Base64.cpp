/*
 * Decodes standard base64 in one pass. Each alphabet character adds six bits to a small
 * accumulator, and every four characters produce three bytes. A '=' flushes a partial group and
 * ends reading.
 */
#include "engine/foundation/Base64.h"

#include <cstdint>
#include <cstdlib>

namespace vane {

namespace {

// 0-63 for alphabet characters, -1 for anything else.
int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Example: 8 input bytes give 8*3/4+1 = 7, one more than the six bytes the loop can write for
// them.
size_t base64DecodeCapacity(unsigned int length) {
  // In 64 bits: float arithmetic rounds large lengths down and 32-bit
  // multiplication overflows, either of which would undersize the buffer.
  return static_cast<size_t>(static_cast<uint64_t>(length) * 3 / 4 + 1);
}

int base64Decode(const unsigned char* in, unsigned int length, unsigned char** out) {
  *out = nullptr;
  // A null input decodes as empty. The one-byte buffer is still allocated and handed out, so a 0
  // return with a non-null *out still needs free().
  if (!in) length = 0;
  auto* buffer = static_cast<unsigned char*>(std::malloc(base64DecodeCapacity(length)));
  if (!buffer) return 0;

  size_t written = 0;
  uint32_t bits = 0;
  int pending = 0;
  bool error = false;
  for (unsigned int i = 0; i < length; ++i) {
    const unsigned char c = in[i];
    if (c == '=') {
      // Three pending sextets hold 18 bits, whose top 16 are two bytes. Two pending sextets hold
      // 12 bits, whose top 8 are one byte. For example, "QQ" gives 16<<6|16 = 1040, and 1040>>4 =
      // 65.
      if (pending == 3) {
        buffer[written++] = static_cast<unsigned char>(bits >> 10);
        buffer[written++] = static_cast<unsigned char>(bits >> 2);
      } else if (pending == 2) {
        buffer[written++] = static_cast<unsigned char>(bits >> 4);
      } else if (pending == 1) {
        error = true;
      }
      pending = 0;
      break;
    }
    const int v = sextet(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++pending == 4) {
      buffer[written++] = static_cast<unsigned char>(bits >> 16);
      buffer[written++] = static_cast<unsigned char>(bits >> 8);
      buffer[written++] = static_cast<unsigned char>(bits);
      bits = 0;
      pending = 0;
    }
  }

  if (error) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return static_cast<int>(written);
}

}  // namespace vane
