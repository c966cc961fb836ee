/*
 * Tests Data, a byte buffer that owns its storage: copy duplicates bytes, fastSet adopts a
 * malloc'd buffer, and copy and move construction and assignment follow value semantics. A zero or
 * negative size or null bytes leave it null, with no bytes and size 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/foundation/Data.h"

namespace vane {
namespace {

std::string contents(const Data& d) {
  return d.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(d.getBytes()), d.getSize());
}

unsigned char* mallocText(const char* text) {
  // No terminator is stored: the buffer holds exactly strlen bytes, matching the sizes later
  // passed to fastSet.
  auto* p = static_cast<unsigned char*>(std::malloc(std::strlen(text)));
  std::memcpy(p, text, std::strlen(text));
  return p;
}

const unsigned char kBytes[] = {'h', 'e', 'l', 'l', 'o'};

TEST(Data, EmptyBuffersAreNull) {
  EXPECT_TRUE(Data::Null.isNull());
  EXPECT_EQ(Data::Null.getBytes(), nullptr);
  EXPECT_EQ(Data::Null.getSize(), 0);

  struct Case {
    const char* label;
    const unsigned char* bytes;
    int64_t size;
  };
  const Case cases[] = {{"size 0", kBytes, 0}, {"negative size", kBytes, -3}, {"null bytes", nullptr, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Data d;
    // Filling first shows that a copy which makes the Data null also drops what it held.
    d.copy(kBytes, 5);
    d.copy(c.bytes, c.size);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(d.getBytes(), nullptr);
    EXPECT_EQ(d.getSize(), 0);
  }
}

TEST(Data, CopiesAreOwnedAndMovesHandOver) {
  unsigned char source[5];
  std::memcpy(source, kBytes, 5);
  Data a;
  a.copy(source, 5);
  source[0] = 'j';
  EXPECT_EQ(contents(a), "hello");
  // copy made its own buffer, so changing source afterwards doesn't show.
  EXPECT_NE(a.getBytes(), source);

  Data b(a);
  EXPECT_EQ(contents(b), "hello");
  EXPECT_NE(b.getBytes(), a.getBytes());

  Data c;
  c = b;
  EXPECT_EQ(contents(c), "hello");
  Data& sameC = c;
  c = sameC;
  EXPECT_EQ(contents(c), "hello");

  unsigned char* held = a.getBytes();
  Data d(std::move(a));
  EXPECT_EQ(d.getBytes(), held);
  EXPECT_TRUE(a.isNull());

  Data e;
  e.copy(kBytes, 2);
  e = std::move(d);  // frees the two bytes it held
  EXPECT_EQ(e.getBytes(), held);
  EXPECT_TRUE(d.isNull());
  Data& sameE = e;
  e = std::move(sameE);
  EXPECT_EQ(contents(e), "hello");

  e.clear();
  EXPECT_TRUE(e.isNull());
}

TEST(Data, CopyFromItsOwnBuffer) {
  Data d;
  d.copy(kBytes, 5);
  // The source lies inside the buffer being replaced, so copy must read it before freeing the old
  // bytes.
  d.copy(d.getBytes() + 1, 3);
  EXPECT_EQ(contents(d), "ell");
}

TEST(Data, FastSetAdoptsWithoutCopying) {
  Data d;
  d.copy(kBytes, 5);
  unsigned char* mine = mallocText("abc");
  d.fastSet(mine, 3);  // the old copy is freed (the leak checker would see it)
  EXPECT_EQ(d.getBytes(), mine);
  EXPECT_EQ(contents(d), "abc");
  d.fastSet(mine, 2);  // handing back the same buffer keeps it
  EXPECT_EQ(contents(d), "ab");
  // A null pointer makes the Data null whatever the size.
  d.fastSet(nullptr, 9);
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(d.getSize(), 0);
}

}  // namespace
}  // namespace vane
