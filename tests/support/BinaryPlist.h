#pragma once
// Binary property lists built byte by byte, for the shapes no writer makes:
// fields of any width, references that nest, share or hold NUL text.
#include <cstdint>
#include <string>
#include <vector>

namespace vane {
namespace test {

// `v` as a big-endian field of `width` bytes (wider than eight: zeros first).
std::string field(uint64_t v, int width);

// A binary list of the given objects (the first is the root), with
// two-byte references and four-byte offsets unless told otherwise.
std::string binaryList(const std::vector<std::string>& objects, int offsetSize = 4, int refSize = 2);

// A 69-byte list whose one dictionary key is UTF-16 text holding U+0000,
// its length written as a 16-byte integer: libplist asserts on such a key.
std::string binaryListWithNulKey();

}  // namespace test
}  // namespace vane
