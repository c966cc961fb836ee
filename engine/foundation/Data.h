#pragma once
// An owned byte buffer (malloc'd, freed with free), as returned by file reads
// and consumed by the image decoders.
#include <cstdint>

namespace vane {

class Data {
 public:
  static const Data Null;

  Data();
  Data(const Data& other);
  Data(Data&& other) noexcept;
  Data& operator=(const Data& other);
  Data& operator=(Data&& other) noexcept;
  ~Data();

  unsigned char* getBytes() const { return _bytes; }
  int64_t getSize() const { return _size; }
  // True when there are no bytes to read.
  bool isNull() const { return _bytes == nullptr || _size == 0; }

  // Replaces the contents with a copy of `size` bytes; a size of 0 or less
  // (or an allocation failure) leaves the buffer empty.
  void copy(const unsigned char* bytes, int64_t size);
  // Adopts a malloc'd buffer without copying; the buffer held before is freed.
  void fastSet(unsigned char* bytes, int64_t size);
  void clear();

 private:
  unsigned char* _bytes;
  int64_t _size;
};

}  // namespace vane
