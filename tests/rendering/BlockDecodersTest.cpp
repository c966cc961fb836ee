/*
 * Checks the S3TC, ATITC and ETC1 block decoders against hand-built blocks whose decoded colours
 * and alphas are known. Small helpers write little-endian colour blocks (and big-endian 64-bit
 * ETC1 blocks) and split decoded 32-bit pixels into bytes. Each decode goes into a buffer larger
 * than the image and pre-filled with a marker value, so the tests also check that edge and partial
 * blocks write only pixels inside the image. A last test covers the PKM header checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/rendering/Atitc.h"
#include "engine/rendering/Etc1.h"
#include "engine/rendering/S3tc.h"

namespace vane {
namespace {

using RGBA = std::array<unsigned, 4>;

// Lowest byte first, so index 0 is red and index 3, compared as alpha, is the top byte; 0xFF0000F8
// gives {248, 0, 0, 255}.
RGBA unpack(unsigned int w) { return {w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24}; }

// Little-endian, as the colour words and index bits of S3TC and ATITC blocks are stored.
void put16(unsigned char* p, unsigned v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void put32(unsigned char* p, unsigned v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// A colour block: colour 0, colour 1 and 32 bits of 2-bit indices.
std::array<unsigned char, 8> colorBlock(unsigned c0, unsigned c1, unsigned indices) {
  // Bytes 0-1 hold colour 0, bytes 2-3 colour 1 and bytes 4-7 the indices, two bits a pixel with
  // pixel 0 in the lowest bits.
  std::array<unsigned char, 8> b{};
  put16(&b[0], c0);
  put16(&b[2], c1);
  put32(&b[4], indices);
  return b;
}

std::vector<unsigned int> decodeS3tc(const std::vector<unsigned char>& blocks, int w, int h, int variant) {
  // One word more than the image, and every word set to the marker: a word left untouched keeps
  // it, and a changed last word means the decoder wrote past w * h.
  std::vector<unsigned int> out(w * h + 1, 0xDEADBEEF);
  s3tcDecode(blocks.data(), out.data(), w, h, variant);
  EXPECT_EQ(out.back(), 0xDEADBEEFu) << "wrote past the image";
  out.pop_back();
  return out;
}

TEST(S3tcDecode, Dxt1Palettes) {
  // Colour 0 equal to colour 1 selects the three-colour mode, where entry 3 is transparent black.
  auto b = colorBlock(0xFFFF, 0xFFFF, 0xFFFFFFFF);  // three-colour mode, all entry 3
  for (unsigned w : decodeS3tc({b.begin(), b.end()}, 4, 4, 1)) EXPECT_EQ(unpack(w), (RGBA{0, 0, 0, 0}));
  b = colorBlock(0xFFFF, 0x0000, 0xAAAAAAAA);  // four-colour mode, all entry 2
  for (unsigned w : decodeS3tc({b.begin(), b.end()}, 4, 4, 1)) EXPECT_EQ(unpack(w), (RGBA{162, 167, 162, 255}));
  // Colour 0 above colour 1 selects four colours; 0xE4 is binary 11 10 01 00, giving pixels 0 to 3
  // the indices 0, 1, 2 and 3.
  b = colorBlock(0xF800, 0x001F, 0x000000E4);  // entries 0, 1, 2, 3 in the first row
  const auto px = decodeS3tc({b.begin(), b.end()}, 4, 4, 1);
  EXPECT_EQ(unpack(px[0]), (RGBA{248, 0, 0, 255}));
  EXPECT_EQ(unpack(px[1]), (RGBA{0, 0, 248, 255}));
  EXPECT_EQ(unpack(px[2]), (RGBA{162, 0, 81, 255}));
  EXPECT_EQ(unpack(px[3]), (RGBA{81, 0, 162, 255}));
}

TEST(S3tcDecode, AlphaBlocks) {
  const auto color = colorBlock(0xFFFF, 0x0000, 0);
  // Eight bytes of 4-bit alphas all set to 15 decode to 255 before the colour block.
  std::vector<unsigned char> dxt3(8, 0xFF);
  dxt3.insert(dxt3.end(), color.begin(), color.end());
  for (unsigned w : decodeS3tc(dxt3, 4, 4, 3)) EXPECT_EQ(unpack(w), (RGBA{248, 255, 248, 255}));

  struct Case {
    unsigned a0, a1, index, alpha;
  } cases[] = {{255, 0, 7, 36}, {0, 255, 7, 255}, {0, 255, 6, 0}, {255, 0, 1, 0}, {255, 0, 0, 255}};
  for (const Case& c : cases) {
    std::vector<unsigned char> dxt5 = {static_cast<unsigned char>(c.a0), static_cast<unsigned char>(c.a1)};
    unsigned long long bits = 0;
    // The same 3-bit index is repeated for all 16 pixels: 48 bits, stored as 6 bytes after a0 and
    // a1.
    for (int i = 0; i < 16; ++i) bits |= static_cast<unsigned long long>(c.index) << (3 * i);
    for (int i = 0; i < 6; ++i) dxt5.push_back((bits >> (8 * i)) & 0xFF);
    dxt5.insert(dxt5.end(), color.begin(), color.end());
    for (unsigned w : decodeS3tc(dxt5, 4, 4, 5)) EXPECT_EQ(unpack(w)[3], c.alpha) << c.a0 << "/" << c.a1 << " #" << c.index;
  }
}

TEST(S3tcDecode, EdgeBlocksWriteOnlyPixelsInside) {
  std::vector<unsigned char> blocks;
  for (int i = 0; i < 4; ++i) {
    auto b = colorBlock(0xFFFF, 0x0000, 0);
    blocks.insert(blocks.end(), b.begin(), b.end());
  }
  // A 6 x 6 image takes 2 x 2 blocks, and only its 36 pixels may be written. A 2 x 2 image uses
  // the corner of one block.
  for (unsigned w : decodeS3tc(blocks, 6, 6, 1)) EXPECT_EQ(unpack(w), (RGBA{248, 255, 248, 255}));
  for (unsigned w : decodeS3tc(blocks, 2, 2, 1)) EXPECT_EQ(unpack(w), (RGBA{248, 255, 248, 255}));
  // An unknown variant decodes nothing.
  for (unsigned w : decodeS3tc(blocks, 4, 4, 2)) EXPECT_EQ(w, 0xDEADBEEFu);
}

TEST(AtitcDecode, ColourModesAndAlpha) {
  // Mode bit clear: colour 0 is 5-5-5 (bits 0-4 to byte 0), colour 1 is 5-6-5 (bits 11-15 to byte 2).
  auto b = colorBlock(0x001F, 0xF800, 0x000000E4);
  std::vector<unsigned int> out(16);
  atitcDecode(b.data(), out.data(), 4, 4, 1);
  EXPECT_EQ(unpack(out[0]), (RGBA{248, 4, 0, 255}));
  EXPECT_EQ(unpack(out[1]), (RGBA{162, 2, 81, 255}));
  EXPECT_EQ(unpack(out[2]), (RGBA{81, 1, 162, 255}));
  EXPECT_EQ(unpack(out[3]), (RGBA{0, 0, 248, 255}));

  // Mode bit set: entry 0 black, entry 1 colour 0 less a quarter of colour 1.
  b = colorBlock(0x801F, 0x0010, 0x000000E4);
  atitcDecode(b.data(), out.data(), 4, 4, 1);
  EXPECT_EQ(unpack(out[0]), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(unpack(out[1]), (RGBA{216, 4, 0, 255}));
  EXPECT_EQ(unpack(out[2]), (RGBA{248, 4, 0, 255}));
  EXPECT_EQ(unpack(out[3]), (RGBA{128, 0, 0, 255}));

  // Each 4-bit explicit alpha 8 widens to 8 * 17 = 136.
  std::vector<unsigned char> explicitAlpha(8, 0x88);
  explicitAlpha.insert(explicitAlpha.end(), b.begin(), b.end());
  atitcDecode(explicitAlpha.data(), out.data(), 4, 4, 3);
  for (unsigned w : out) EXPECT_EQ(unpack(w)[3], 136u);

  std::vector<unsigned char> interpolated = {255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  interpolated.insert(interpolated.end(), b.begin(), b.end());
  atitcDecode(interpolated.data(), out.data(), 4, 4, 5);
  for (unsigned w : out) EXPECT_EQ(unpack(w)[3], 36u);
}

// ETC1 blocks are read as two big-endian 32-bit words, unlike the S3TC ones.
std::array<unsigned char, 8> be64(unsigned high, unsigned low) {
  std::array<unsigned char, 8> b{};
  for (int i = 0; i < 4; ++i) {
    b[i] = (high >> (24 - 8 * i)) & 0xFF;
    b[4 + i] = (low >> (24 - 8 * i)) & 0xFF;
  }
  return b;
}

TEST(Etc1Decode, IndividualAndDifferentialBlocks) {
  // Individual, columns split: left base (136, 68, 34) table 0 index 0 (+2);
  // right base 0 table 7 index 3 (-183), clamped to 0.
  auto block = be64(0x8040201C, 0xFF00FF00);
  unsigned char rgb[4 * 4 * 3];
  // Arguments after the size are bytes per pixel (3) and row stride (4 * 3 = 12). A return of 0
  // means decoded.
  ASSERT_EQ(etc1Decode(block.data(), rgb, 4, 4, 3, 12), 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const unsigned char* p = rgb + y * 12 + x * 3;
      const RGBA got{p[0], p[1], p[2], 0};
      EXPECT_EQ(got, x < 2 ? (RGBA{138, 70, 36, 0}) : (RGBA{0, 0, 0, 0})) << x << "," << y;
    }
  }
  // Differential, rows split: red 16 (132) then 16-1 (123); table 1 index 1 (+17), table 0 (+8).
  block = be64(0x8700F823, 0x0000FFFF);
  ASSERT_EQ(etc1Decode(block.data(), rgb, 4, 4, 3, 12), 0);
  EXPECT_EQ((RGBA{rgb[0], rgb[1], rgb[2], 0}), (RGBA{149, 17, 255, 0}));
  const unsigned char* low = rgb + 2 * 12;
  EXPECT_EQ((RGBA{low[0], low[1], low[2], 0}), (RGBA{131, 8, 255, 0}));
}

TEST(Etc1Decode, PartialBlocksAnd565Output) {
  std::vector<unsigned char> blocks;
  for (int i = 0; i < 2; ++i) {
    auto b = be64(0x8040201C, 0);
    blocks.insert(blocks.end(), b.begin(), b.end());
  }
  // Five columns need two blocks across and three rows one block down. The stride is 5 * 3 = 15.
  // Four spare bytes of 0xEE catch any write past the 45 image bytes.
  std::vector<unsigned char> out(5 * 3 * 3 + 4, 0xEE);
  ASSERT_EQ(etc1Decode(blocks.data(), out.data(), 5, 3, 3, 15), 0);
  // Left half of each block: base 136 + 2; right half: base 0 + 47.
  for (size_t i = 0; i < 45; i += 3) EXPECT_EQ(out[i], ((i / 3) % 5) % 4 < 2 ? 138 : 47) << i;
  for (size_t i = 45; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past 5 x 3 pixels";

  unsigned char rgb565[4 * 4 * 2];
  ASSERT_EQ(etc1Decode(blocks.data(), rgb565, 4, 4, 2, 8), 0);
  // 138, 70, 36 packs as 5-6-5 into 0x8A24 (17, 17, 4), stored low byte first.
  EXPECT_EQ(rgb565[0], 0x24);
  EXPECT_EQ(rgb565[1], 0x8A);
  // Four bytes per pixel is not an output the decoder takes, so it returns -1.
  EXPECT_EQ(etc1Decode(blocks.data(), rgb565, 4, 4, 4, 16), -1);
}

TEST(Etc1Decode, PkmHeaderRules) {
  auto header = [](unsigned ew, unsigned eh, unsigned w, unsigned h, unsigned format) {
    // After the magic, five big-endian 16-bit fields follow: format, encoded width, encoded
    // height, width, height.
    std::array<unsigned char, 16> p = {'P', 'K', 'M', ' ', '1', '0'};
    const unsigned v[5] = {format, ew, eh, w, h};
    for (int i = 0; i < 5; ++i) {
      p[6 + 2 * i] = (v[i] >> 8) & 0xFF;
      p[7 + 2 * i] = v[i] & 0xFF;
    }
    return p;
  };
  // The accepted sizes are the real ones rounded up to a multiple of 4: 1281 becomes 1284 and 721
  // becomes 724.
  EXPECT_TRUE(isPkmHeaderValid(header(1284, 724, 1281, 721, 0).data()));
  EXPECT_EQ(readPkmWidth(header(1284, 724, 1281, 721, 0).data()), 1281);
  EXPECT_EQ(readPkmHeight(header(1284, 724, 1281, 721, 0).data()), 721);
  EXPECT_FALSE(isPkmHeaderValid(header(8, 4, 4, 4, 0).data()));  // encoded 4 wider
  EXPECT_FALSE(isPkmHeaderValid(header(4, 4, 8, 4, 0).data()));  // encoded narrower
  EXPECT_FALSE(isPkmHeaderValid(header(4, 4, 4, 4, 1).data()));  // not ETC1 RGB
}

}  // namespace
}  // namespace vane
