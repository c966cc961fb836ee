/*
 * Every path that replaces the pointer frees the old buffer with free; copies allocate fresh
 * storage, and moves hand the pointer over and leave the source empty with size 0.
 */
#include "engine/foundation/Data.h"

#include <cstdlib>
#include <cstring>

namespace vane {

const Data Data::Null;

Data::Data() : _bytes(nullptr), _size(0) {}

// Delegating to the default constructor first gives copy a null buffer, which it can free
// harmlessly.
Data::Data(const Data& other) : Data() { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
  other._bytes = nullptr;
  other._size = 0;
}

Data& Data::operator=(const Data& other) {
  if (this != &other) copy(other._bytes, other._size);
  return *this;
}

Data& Data::operator=(Data&& other) noexcept {
  if (this == &other) return *this;
  std::free(_bytes);
  _bytes = other._bytes;
  _size = other._size;
  other._bytes = nullptr;
  other._size = 0;
  return *this;
}

Data::~Data() { clear(); }

void Data::copy(const unsigned char* bytes, int64_t size) {
  // Allocate before freeing: the source may lie inside the old buffer.
  unsigned char* fresh = nullptr;
  // A null source, a size of zero or less, or a size too large for size_t allocates nothing, so
  // the buffer ends empty with size 0.
  if (bytes && size > 0 && static_cast<uint64_t>(size) <= SIZE_MAX) {
    fresh = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (fresh) std::memcpy(fresh, bytes, static_cast<size_t>(size));
  }
  std::free(_bytes);
  _bytes = fresh;
  _size = fresh ? size : 0;
}

void Data::fastSet(unsigned char* bytes, int64_t size) {
  // Handing back the buffer already held must not free it.
  if (bytes != _bytes) std::free(_bytes);
  _bytes = bytes;
  _size = bytes ? size : 0;
}

void Data::clear() {
  std::free(_bytes);
  _bytes = nullptr;
  _size = 0;
}

}  // namespace vane
