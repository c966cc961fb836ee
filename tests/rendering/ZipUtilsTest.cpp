#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/platform/host/OutputCapture.h"
#include "engine/rendering/ZipUtils.h"

namespace vane {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + i / 1000) & 0xFF);
  return b;
}

// windowBits 15: zlib wrapper; 15 + 16: gzip wrapper.
Bytes deflateWith(const Bytes& in, int windowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, in.size()) + 32);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

Bytes ccz(const Bytes& payload, char kind, uint16_t version, uint32_t claimedLength) {
  Bytes out = {'C', 'C', 'Z', static_cast<unsigned char>(kind), 0, 0,
               static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version), 0, 0, 0, 0,
               static_cast<unsigned char>(claimedLength >> 24), static_cast<unsigned char>(claimedLength >> 16),
               static_cast<unsigned char>(claimedLength >> 8), static_cast<unsigned char>(claimedLength)};
  Bytes z = deflateWith(payload, 15);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

TEST(ZipUtils, RecognisesContainersByTheirLeadingBytes) {
  const unsigned char cczHead[16] = {'C', 'C', 'Z', '!'};
  EXPECT_FALSE(ZipUtils::isCCZBuffer(cczHead, 15));
  EXPECT_TRUE(ZipUtils::isCCZBuffer(cczHead, 16));
  const unsigned char encrypted[16] = {'C', 'C', 'Z', 'p'};
  EXPECT_TRUE(ZipUtils::isCCZBuffer(encrypted, 16));
  const unsigned char other[16] = {'C', 'C', 'Z', 'x'};
  EXPECT_FALSE(ZipUtils::isCCZBuffer(other, 16));
  const unsigned char gz[2] = {0x1F, 0x8B};
  EXPECT_TRUE(ZipUtils::isGZipBuffer(gz, 2));
  EXPECT_FALSE(ZipUtils::isGZipBuffer(gz, 1));
  EXPECT_FALSE(ZipUtils::isGZipBuffer(nullptr, 2));
}

TEST(ZipUtils, GzipOfOneMegabyteGrowsTheBufferAndReportsItsExactLength) {
  const Bytes plain = pattern(1 << 20);
  const Bytes gz = deflateWith(plain, 15 + 16);
  unsigned char* out = nullptr;
  const ssize_t n = ZipUtils::inflateMemory(gz.data(), static_cast<ssize_t>(gz.size()), &out);
  ASSERT_EQ(n, 1 << 20);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::memcmp(out, plain.data(), plain.size()), 0);
  std::free(out);
}

// A gzip stream of `n` zero bytes (at least two megabytes), about a
// thousandth of that size. Compressing a gigabyte takes long, so one
// megabyte is compressed on its own (a full flush makes its bytes the same
// wherever it stands) and repeated; the trailer's checksum is combined.
Bytes gzipOfZeros(size_t n) {
  const size_t chunk = 1 << 20;
  const Bytes zeros(chunk, 0);
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes buffer(2 * chunk);
  auto pass = [&](size_t length, int flush) {
    s.next_in = const_cast<Bytef*>(zeros.data());
    s.avail_in = static_cast<uInt>(length);
    s.next_out = buffer.data();
    s.avail_out = static_cast<uInt>(buffer.size());
    EXPECT_NE(deflate(&s, flush), Z_STREAM_ERROR);
    return Bytes(buffer.begin(), buffer.end() - s.avail_out);
  };
  Bytes out = pass(chunk, Z_FULL_FLUSH);  // the header and the first megabyte
  const Bytes repeated = pass(chunk, Z_FULL_FLUSH);
  for (size_t i = 2; i < n / chunk; ++i) out.insert(out.end(), repeated.begin(), repeated.end());
  out.insert(out.end(), repeated.begin(), repeated.end());
  Bytes last = pass(n % chunk, Z_FINISH);
  deflateEnd(&s);
  last.resize(last.size() - 8);  // the trailer of what this stream saw
  out.insert(out.end(), last.begin(), last.end());
  const uLong chunkCrc = crc32(0, zeros.data(), chunk);
  uLong crc = chunkCrc;
  for (size_t i = 1; i < n / chunk; ++i) crc = crc32_combine(crc, chunkCrc, chunk);
  crc = crc32_combine(crc, crc32(0, zeros.data(), static_cast<uInt>(n % chunk)), static_cast<z_off_t>(n % chunk));
  for (uint64_t v : {static_cast<uint64_t>(crc), static_cast<uint64_t>(n)}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  return out;
}

// A small file must not make the loader allocate gigabytes: nothing may
// inflate past the largest image's pixels, and a longer stream is refused,
// with one line, before that much is held. A long stream short of the
// ceiling (past the point where the rest is counted first) inflates whole.
TEST(ZipUtils, GzipBombsAreRefusedPastTheLargestImage) {
  const size_t long_ = (80u << 20) + 3;
  const Bytes sound = gzipOfZeros(long_);
  unsigned char* out = nullptr;
  ASSERT_EQ(ZipUtils::inflateMemory(sound.data(), static_cast<ssize_t>(sound.size()), &out),
            static_cast<ssize_t>(long_));
  EXPECT_EQ(out[long_ - 1], 0);
  std::free(out);

  const Bytes bomb = gzipOfZeros(ZipUtils::kMaxInflatedSize + 1);
  ASSERT_LT(bomb.size(), 2u << 20);
  host::OutputCapture capture;
  out = reinterpret_cast<unsigned char*>(1);
  EXPECT_EQ(ZipUtils::inflateMemory(bomb.data(), static_cast<ssize_t>(bomb.size()), &out), 0);
  const host::OutputCapture::Caught caught = capture.finish();
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(std::count(caught.out.begin(), caught.out.end(), '\n'), 1) << caught.out;
  EXPECT_NE(caught.out.find("more than the largest image holds; refused"), std::string::npos) << caught.out;
}

TEST(ZipUtils, BareZlibStreamInflatesToo) {
  const Bytes plain = pattern(5000);
  const Bytes z = deflateWith(plain, 15);
  unsigned char* out = nullptr;
  ASSERT_EQ(ZipUtils::inflateMemoryWithHint(z.data(), static_cast<ssize_t>(z.size()), &out, 16), 5000);
  EXPECT_EQ(std::memcmp(out, plain.data(), plain.size()), 0);
  std::free(out);
}

TEST(ZipUtils, BrokenStreamsFailWithNoBuffer) {
  const Bytes plain = pattern(300000);
  Bytes gz = deflateWith(plain, 15 + 16);
  Bytes truncated(gz.begin(), gz.begin() + gz.size() / 2);
  Bytes corrupt = gz;
  corrupt[20] ^= 0xFF;
  corrupt[21] ^= 0x55;
  const Bytes garbage = {0x1F, 0x8B, 1, 2, 3};
  for (const Bytes* input : std::initializer_list<const Bytes*>{&truncated, &corrupt, &garbage}) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // A small hint: a cut stream must fail at once, not double until memory runs out.
    EXPECT_EQ(ZipUtils::inflateMemoryWithHint(input->data(), static_cast<ssize_t>(input->size()), &out, 64), 0);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(ZipUtils, CCZAnswersTheLengthActuallyInflated) {
  const Bytes plain = pattern(4096);
  unsigned char* out = nullptr;
  const Bytes exact = ccz(plain, '!', 2, 4096);
  ASSERT_EQ(ZipUtils::inflateCCZBuffer(exact.data(), static_cast<ssize_t>(exact.size()), &out), 4096);
  EXPECT_EQ(std::memcmp(out, plain.data(), plain.size()), 0);
  std::free(out);

  // A header claiming more than the stream holds: the real length, not the claim.
  const Bytes overstated = ccz(plain, '!', 0, 6000);
  EXPECT_EQ(ZipUtils::inflateCCZBuffer(overstated.data(), static_cast<ssize_t>(overstated.size()), &out), 4096);
  std::free(out);
}

TEST(ZipUtils, CCZRefusals) {
  const Bytes plain = pattern(100);
  struct Case {
    const char* name;
    Bytes buffer;
  } cases[] = {
      {"version 3", ccz(plain, '!', 3, 100)},
      {"encrypted, version 1", ccz(plain, 'p', 1, 100)},
      {"encrypted, version 0 (no key)", ccz(plain, 'p', 0, 100)},
      {"unknown kind", ccz(plain, 'x', 0, 100)},
      {"understated length", ccz(plain, '!', 0, 50)},
      {"absurd length", ccz(plain, '!', 0, 0xFFFFFFF0u)},
      {"header only", Bytes{'C', 'C', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
  };
  Bytes compressionType = ccz(plain, '!', 0, 100);
  compressionType[5] = 1;
  for (const Case& c : cases) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZipUtils::inflateCCZBuffer(c.buffer.data(), static_cast<ssize_t>(c.buffer.size()), &out), -1)
        << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  unsigned char* out = nullptr;
  EXPECT_EQ(ZipUtils::inflateCCZBuffer(compressionType.data(), 15, &out), -1);
  EXPECT_EQ(ZipUtils::inflateCCZBuffer(compressionType.data(), static_cast<ssize_t>(compressionType.size()), &out), -1);
}

}  // namespace
}  // namespace vane
