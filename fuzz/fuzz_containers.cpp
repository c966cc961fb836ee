// CCZ and gzip/zlib unwrapping of arbitrary bytes, with a small first buffer
// so that the growing path is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/rendering/ZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vane;
  const auto len = static_cast<ssize_t>(size);
  unsigned char* out = nullptr;
  if (ZipUtils::isCCZBuffer(data, len)) {
    const int n = ZipUtils::inflateCCZBuffer(data, len, &out);
    if ((n < 0) != (out == nullptr)) std::abort();
    std::free(out);
  }
  out = nullptr;
  const ssize_t n = ZipUtils::inflateMemoryWithHint(data, len, &out, 64);
  if ((n == 0) != (out == nullptr)) std::abort();
  if (n > 0) {
    volatile unsigned char last = out[n - 1];
    (void)last;
  }
  std::free(out);
  return 0;
}
