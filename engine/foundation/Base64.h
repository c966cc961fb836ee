#pragma once
// Base64 decoding (standard alphabet A-Z a-z 0-9 + /).
#include <cstddef>

namespace vane {

// Decodes `length` bytes of `in` into a new buffer that `*out` receives and the
// caller releases with free(). Reading stops at the first '='; bytes outside the
// alphabet are skipped; characters left pending at the end without a '=' are
// dropped. Returns the decoded length; on error (a lone pending character at a
// '=', or no memory) returns 0 with `*out` null.
int base64Decode(const unsigned char* in, unsigned int length, unsigned char** out);

// The buffer size base64Decode allocates for `length` input bytes: 3/4 of it
// plus one, in exact integer arithmetic.
size_t base64DecodeCapacity(unsigned int length);

}  // namespace vane
