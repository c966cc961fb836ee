/*
 * Builds binary property lists from raw object bytes: the header, the objects in order, an offset
 * table and the trailer, with the first object as the root.
 */
#include "support/BinaryPlist.h"

namespace vane {
namespace test {

std::string field(uint64_t v, int width) {
  std::string out;
  // Bytes past the eighth come out as zero, so field(0x0102, 3) gives 00 01 02.
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xff : 0);
  return out;
}

std::string binaryList(const std::vector<std::string>& objects, int offsetSize, int refSize) {
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(out.size());
    out += object;
  }
  const uint64_t table = out.size();
  for (uint64_t offset : offsets) out += field(offset, offsetSize);
  // The trailer holds six pad bytes, the two sizes, the object count, the root index 0 and the
  // offset table's position.
  out += std::string(6, '\0');
  out += static_cast<char>(offsetSize);
  out += static_cast<char>(refSize);
  out += field(objects.size(), 8);
  out += field(0, 8);
  out += field(table, 8);
  return out;
}

std::string binaryListWithNulKey() {
  const std::string key = std::string("\x6f\x14", 2) + field(2, 16) + std::string("\0a\0\0", 4);
  return binaryList({"\xd1\x01\x02", key, "\x09"}, 1, 1);
}

}  // namespace test
}  // namespace vane
