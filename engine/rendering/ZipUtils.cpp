#include "engine/rendering/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/foundation/Log.h"
#include "engine/rendering/Image.h"

namespace vane {
namespace ZipUtils {

namespace {

constexpr ssize_t kCCZHeaderSize = 16;
constexpr ssize_t kDefaultHint = 256 * 1024;
// Deflate cannot expand data by more than this factor; a header claiming more
// than that of the bytes present is lying and would only make us allocate.
constexpr uint64_t kMaxDeflateRatio = 1032;
static_assert(kMaxInflatedSize == size_t(Image::kMaxDimension) * Image::kMaxDimension * 4,
              "the ceiling is the largest image's RGBA pixels");

uint16_t readBE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t readBE32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Past this much output the rest of a stream is counted before it is kept.
constexpr size_t kCountBeyond = size_t(64) << 20;
constexpr size_t kBroken = SIZE_MAX;

// How many bytes the rest of `stream` inflates to, counted on a copy (the
// stream itself is left as it is) into a small scratch buffer: more than
// `limit` once past it, kBroken when the stream is damaged or cut short.
size_t countRest(z_stream* stream, size_t limit) {
  z_stream copy;
  if (inflateCopy(&copy, stream) != Z_OK) return kBroken;
  std::vector<unsigned char> scratch(64 * 1024);
  size_t total = 0;
  for (;;) {
    copy.next_out = scratch.data();
    copy.avail_out = static_cast<uInt>(scratch.size());
    const int status = inflate(&copy, Z_NO_FLUSH);
    total += scratch.size() - copy.avail_out;
    if (status == Z_STREAM_END || total > limit) break;
    if ((status != Z_OK && status != Z_BUF_ERROR) || (copy.avail_out != 0 && (copy.avail_in == 0 || status == Z_BUF_ERROR))) {
      total = kBroken;
      break;
    }
  }
  inflateEnd(&copy);
  return total;
}

}  // namespace

bool isCCZBuffer(const unsigned char* buffer, ssize_t len) {
  if (!buffer || len < kCCZHeaderSize) return false;
  return buffer[0] == 'C' && buffer[1] == 'C' && buffer[2] == 'Z' &&
         (buffer[3] == '!' || buffer[3] == 'p');
}

bool isGZipBuffer(const unsigned char* buffer, ssize_t len) {
  if (!buffer || len < 2) return false;
  return buffer[0] == 0x1F && buffer[1] == 0x8B;
}

int inflateCCZBuffer(const unsigned char* buffer, ssize_t len, unsigned char** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!buffer || len < kCCZHeaderSize || buffer[0] != 'C' || buffer[1] != 'C' || buffer[2] != 'Z') {
    return -1;
  }
  const uint16_t compressionType = readBE16(buffer + 4);
  const uint16_t version = readBE16(buffer + 6);
  if (buffer[3] != '!') return -1;  // 'p' needs a key nobody has; anything else is unknown
  if (version > 2 || compressionType != 0) return -1;

  const uint64_t expected = readBE32(buffer + 12);
  const uint64_t compressed = static_cast<uint64_t>(len - kCCZHeaderSize);
  if (expected == 0 || expected > INT_MAX || expected > compressed * kMaxDeflateRatio + 64) {
    return -1;
  }
  if (expected > kMaxInflatedSize) {
    vane::log("a CCZ container claims %llu bytes, more than the largest image holds; refused",
              static_cast<unsigned long long>(expected));
    return -1;
  }
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(expected)));
  if (!data) return -1;
  uLongf produced = static_cast<uLongf>(expected);
  if (compressed > ULONG_MAX ||
      uncompress(data, &produced, buffer + kCCZHeaderSize, static_cast<uLong>(compressed)) != Z_OK) {
    std::free(data);
    return -1;
  }
  *out = data;
  return static_cast<int>(produced);
}

ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                              ssize_t outLengthHint) {
  if (!out) return 0;
  *out = nullptr;
  if (!in || inLength <= 0 || static_cast<uint64_t>(inLength) > UINT_MAX) return 0;
  size_t bufferSize = outLengthHint > 0 ? static_cast<size_t>(outLengthHint) : 1;
  if (bufferSize > kMaxInflatedSize) bufferSize = kMaxInflatedSize;
  auto* buffer = static_cast<unsigned char*>(std::malloc(bufferSize));
  if (!buffer) return 0;

  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inLength);
  stream.next_out = buffer;
  stream.avail_out = static_cast<uInt>(bufferSize);
  // 15 window bits plus 32: zlib and gzip headers are told apart by zlib.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {
    std::free(buffer);
    return 0;
  }

  bool ok = false;
  bool counted = false;
  for (;;) {
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;  // data, dictionary or memory error
    if (stream.avail_out != 0) {
      // Output space is left, so zlib stopped for want of input: the stream is
      // cut short. Growing the buffer would never help.
      if (stream.avail_in == 0 || status == Z_BUF_ERROR) break;
      continue;
    }
    // Full. Up to kCountBeyond the buffer doubles; past it, the rest is
    // counted on a copy of the stream before anything more is allocated, so
    // a small file cannot make us hold gigabytes: one longer than the
    // largest image is refused.
    size_t grownSize = 0;
    if (bufferSize < kCountBeyond) {
      grownSize = std::min(bufferSize * 2, kCountBeyond);
    } else if (!counted) {
      counted = true;
      const size_t room = kMaxInflatedSize > bufferSize ? kMaxInflatedSize - bufferSize : 0;
      const size_t rest = countRest(&stream, room);
      if (rest == kBroken) break;
      if (rest > room) {
        vane::log("compressed data inflates past %zu bytes, more than the largest image holds; refused",
                  kMaxInflatedSize);
        break;
      }
      grownSize = bufferSize + rest + 1;  // a byte to spare lets the stream report its end
    } else {
      break;  // longer than counted: cannot happen for a sound stream
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(buffer, grownSize));
    if (!grown) break;
    buffer = grown;
    stream.next_out = buffer + bufferSize;
    stream.avail_out = static_cast<uInt>(grownSize - bufferSize);
    bufferSize = grownSize;
  }

  const size_t produced = bufferSize - stream.avail_out;
  inflateEnd(&stream);
  if (!ok || produced == 0) {
    std::free(buffer);
    return 0;
  }
  *out = buffer;
  return static_cast<ssize_t>(produced);
}

ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out) {
  return inflateMemoryWithHint(in, inLength, out, kDefaultHint);
}

}  // namespace ZipUtils
}  // namespace vane
