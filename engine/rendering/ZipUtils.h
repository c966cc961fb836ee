#pragma once
// Unwrapping the two containers image and data files may arrive in: gzip (or
// bare zlib) streams, and the engine's CCZ container (a 16-byte big-endian
// header followed by a zlib stream). Buffers handed back are malloc'd and
// belong to the caller (free()).
#include <sys/types.h>

#include <cstddef>

namespace vane {
namespace ZipUtils {

// Nothing unwrapped may be larger than the largest image's pixels (RGBA,
// 16384 on each side): a longer stream is refused with a log line.
constexpr size_t kMaxInflatedSize = size_t(16384) * 16384 * 4;

// At least 16 bytes starting 'C', 'C', 'Z' and then '!' or 'p'.
bool isCCZBuffer(const unsigned char* buffer, ssize_t len);

// At least 2 bytes starting 0x1F 0x8B.
bool isGZipBuffer(const unsigned char* buffer, ssize_t len);

// Unpacks a plain CCZ buffer ('!'). Answers the number of bytes actually
// inflated, or -1 with *out null (also for a claimed length past
// kMaxInflatedSize). The encrypted variant ('p') is refused:
// nothing in the system supplies its key.
int inflateCCZBuffer(const unsigned char* buffer, ssize_t len, unsigned char** out);

// Inflates a gzip or zlib stream (header detected) starting with a 256 KB
// buffer. Answers the output length, or 0 with *out null on any failure,
// including a stream that ends before its end marker or one that inflates
// past kMaxInflatedSize.
ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);

// The same with a caller-chosen first buffer size (at least 1 byte is used).
ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                              ssize_t outLengthHint);

}  // namespace ZipUtils
}  // namespace vane
