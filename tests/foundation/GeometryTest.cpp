/*
 * Checks the math value types with small hand-worked cases: vector and size arithmetic, tolerant
 * equals, rectangle containment and union, and affine transforms applied to points and boxes. The
 * color tests check the conversions between float and byte colors, and that the named constants
 * agree across the three color types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/MathTypes.h"

namespace vane {
namespace {

// A float approximation, so quarter turns are not exact, and the rotation checks use EXPECT_NEAR.
constexpr float kPi = 3.14159265358979f;

TEST(Vec2, InPlaceArithmeticAndLength) {
  Vec2 v(3, 4);
  EXPECT_EQ(v.length(), 5.0f);
  v.add(Vec2(1, -1));
  EXPECT_EQ(v, Vec2(4, 3));
  v.subtract(Vec2(2, 2));
  EXPECT_EQ(v, Vec2(2, 1));
  v.scale(-1.5f);
  EXPECT_EQ(v, Vec2(-3, -1.5f));
  EXPECT_EQ(Vec2::ZERO, Vec2());
}

TEST(Vec2, NormalizedCopiesAreUnitLengthExceptForTinyVectors) {
  const Vec2 n = Vec2(3, 4).getNormalized();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);

  // Normalizing zero gives zero rather than a division by zero.
  EXPECT_EQ(Vec2::ZERO.getNormalized(), Vec2::ZERO);
  // Shorter than the tolerance: left alone rather than blown up to infinity.
  const Vec2 tiny(1e-38f, -1e-38f);
  const Vec2 t = tiny.getNormalized();
  // memcmp compares bits, so any change at all to the vector, even in the sign of a zero
  // component, fails the check.
  EXPECT_EQ(std::memcmp(&t, &tiny, sizeof(t)), 0);
  const Vec2 unit(0, -1);
  const Vec2 u = unit.getNormalized();
  EXPECT_EQ(std::memcmp(&u, &unit, sizeof(u)), 0);
}

TEST(Vec2, EqualsToleratesLessThanEpsilonPerComponent) {
  struct Case {
    Vec2 a, b;
    bool equal;
  };
  // 1e-7 is inside the tolerance and 2e-7 is not. Near 100, the nearest float to 100.00001 differs
  // by about 7.6e-6, so the tolerance is absolute rather than scaled by magnitude.
  const Case cases[] = {
      {{0, 0}, {0, 0}, true},
      {{0, 0}, {1e-7f, -1e-7f}, true},
      {{0, 0}, {kMathEpsilon, 0}, false},  // strictly less than epsilon
      {{0, 0}, {0, 2e-7f}, false},
      {{100, 100}, {100, 100.00001f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.equals(c.b), c.equal) << c.b.x << "," << c.b.y;
  }
}

TEST(Vec3, DotCrossSubtractAndNormalize) {
  const Vec3 a(1, 2, 3);
  const Vec3 b(4, 5, 6);
  // 1·4 + 2·5 + 3·6 = 32. The cross product is (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3).
  EXPECT_EQ(a.dot(b), 32.0f);
  Vec3 out;
  Vec3::cross(a, b, &out);
  EXPECT_EQ(out, Vec3(-3, 6, -3));
  Vec3 self = a;
  Vec3::cross(self, b, &self);  // output may be an input
  EXPECT_EQ(self, Vec3(-3, 6, -3));
  Vec3::subtract(a, b, &out);
  EXPECT_EQ(out, Vec3(-3, -3, -3));

  Vec3 v(0, 3, 4);
  v.normalize();
  EXPECT_TRUE(v.equals(Vec3(0, 0.6f, 0.8f)));
  // A zero vector is left as zero by normalize.
  Vec3 zero;
  zero.normalize();
  EXPECT_EQ(zero, Vec3::ZERO);
}

TEST(Vec4, SetAssignsAllFour) {
  Vec4 v;
  EXPECT_EQ(v, Vec4(0, 0, 0, 0));
  v.set(1, 2, 3, 4);
  EXPECT_EQ(v, Vec4(1, 2, 3, 4));
}

TEST(Size, ArithmeticAndTolerantEquality) {
  const Size a(10, 20);
  EXPECT_EQ(a + Size(1, 2), Size(11, 22));
  EXPECT_EQ(a - Size(1, 2), Size(9, 18));
  EXPECT_EQ(a * 0.5f, Size(5, 10));
  EXPECT_TRUE(Size(1, 1).equals(Size(1 + 1e-7f, 1)));
  EXPECT_FALSE(Size(1, 1).equals(Size(1, 1.001f)));
  Size s;
  s.setSize(3, 4);
  EXPECT_EQ(s, Size(3, 4));
  EXPECT_EQ(Size::ZERO, Size());
}

TEST(Rect, ContainsPointsOnItsEdges) {
  // Origin (10, 20) and size 30x40 give a max corner of (40, 60). All four corners count as
  // inside, while points 0.01 beyond any edge do not.
  const Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.getMinX(), 10);
  EXPECT_EQ(r.getMaxX(), 40);
  EXPECT_EQ(r.getMinY(), 20);
  EXPECT_EQ(r.getMaxY(), 60);
  struct Case {
    Vec2 p;
    bool inside;
  };
  const Case cases[] = {
      {{25, 40}, true},  {{10, 20}, true},  {{40, 60}, true},      {{10, 60}, true},
      {{40, 20}, true},  {{9.99f, 40}, false}, {{40.01f, 40}, false}, {{25, 19.99f}, false},
      {{25, 60.01f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
  // An empty rectangle still holds its one point.
  EXPECT_TRUE(Rect::ZERO.containsPoint(Vec2::ZERO));
}

TEST(Rect, EqualsWithinEpsilonAndSetRect) {
  Rect r;
  r.setRect(0.25f, 2, 3, 0.5f);
  EXPECT_EQ(r, Rect(Vec2(0.25f, 2), Size(3, 0.5f)));
  // 6e-8 is within the per-component tolerance.
  EXPECT_TRUE(r.equals(Rect(0.25f + 6e-8f, 2, 3, 0.5f - 6e-8f)));
  EXPECT_FALSE(r.equals(Rect(0.25f, 2, 3.001f, 0.5f)));
  EXPECT_FALSE(r.equals(Rect(0.25f, 2.001f, 3, 0.5f)));
  // x spans 0 to 4 and y spans −1 to 2, so the union is (0, −1, 4, 3). Rectangles touching at a
  // corner intersect, while a 0.5 gap does not.
  EXPECT_EQ(Rect(0, 0, 2, 2).unionWithRect(Rect(3, -1, 1, 1)), Rect(0, -1, 4, 3));
  EXPECT_TRUE(Rect(0, 0, 2, 2).intersectsRect(Rect(2, 2, 1, 1)));
  EXPECT_FALSE(Rect(0, 0, 2, 2).intersectsRect(Rect(2.5f, 0, 1, 1)));
}

TEST(AffineTransform, AppliesToPointsAndBoundsRectangles) {
  // x' = 2·1 + 0·1 + 5 = 7 and y' = 0·1 + 3·1 + 7 = 10.
  const AffineTransform t = affineTransformMake(2, 0, 0, 3, 5, 7);
  EXPECT_EQ(pointApplyAffineTransform(Vec2(1, 1), t), Vec2(7, 10));

  // A quarter turn of a 4 x 2 rectangle gives a 2 x 4 box.
  const AffineTransform rot = affineTransformRotate(AffineTransform::IDENTITY, kPi / 2);
  // The quarter turn sends (x, y) to (−y, x), so corners (1,0) and (5,2) become (0,1) and (−2,5):
  // the box starts at (−2, 1) and is 2x4.
  const Rect box = rectApplyAffineTransform(Rect(1, 0, 4, 2), rot);
  EXPECT_NEAR(box.origin.x, -2, 1e-5f);
  EXPECT_NEAR(box.origin.y, 1, 1e-5f);
  EXPECT_NEAR(box.size.width, 2, 1e-5f);
  EXPECT_NEAR(box.size.height, 4, 1e-5f);
}

TEST(AffineTransform, PointSumsInDoublePrecision) {
  // In float, 16777216 + 1 - 16777216 would lose the 1.
  const AffineTransform t = affineTransformMake(1, 0, -1, 1, 0, 0);
  const Vec2 p = pointApplyAffineTransform(Vec2(16777217.0f, 16777216.0f), t);
  EXPECT_EQ(p.x, 0.0f);  // 16777217 is not a float: it arrives as 16777216
  const AffineTransform u = affineTransformMake(1, 0, 1, 1, -16777216.0f, 0);
  EXPECT_EQ(pointApplyAffineTransform(Vec2(16777216.0f, 1.0f), u).x, 1.0f);
}

TEST(AffineTransform, TranslateRotateAndConcatCompose) {
  const AffineTransform scale = affineTransformMake(2, 0, 0, 2, 0, 0);
  // Translating a scaled transform moves by the scaled offset.
  const AffineTransform moved = affineTransformTranslate(scale, 3, 4);
  EXPECT_EQ(moved.tx, 6);
  EXPECT_EQ(moved.ty, 8);

  const AffineTransform turned = affineTransformRotate(moved, kPi / 2);
  // (1, 0) turns to (0, 1), scales to (0, 2), then moves by (6, 8) to (6, 10); the rotation leaves
  // tx alone.
  const Vec2 p = pointApplyAffineTransform(Vec2(1, 0), turned);  // turn, scale, then move
  EXPECT_NEAR(p.x, 6, 1e-5f);
  EXPECT_NEAR(p.y, 10, 1e-5f);
  EXPECT_EQ(turned.tx, moved.tx);

  // Concat: the first transform, then the second.
  const AffineTransform shift = affineTransformMake(1, 0, 0, 1, 10, 0);
  // Scaling and then shifting gives (2, 2) + (10, 0) = (12, 2); shifting first gives (11, 1) × 2 =
  // (22, 2).
  EXPECT_EQ(pointApplyAffineTransform(Vec2(1, 1), affineTransformConcat(scale, shift)), Vec2(12, 2));
  EXPECT_EQ(pointApplyAffineTransform(Vec2(1, 1), affineTransformConcat(shift, scale)), Vec2(22, 2));
}

TEST(AffineTransform, InvertUndoesAndMat4GivesTheTwoDimensionalPart) {
  // The determinant is 2·3 − 1·(−1) = 7, so the inverse exists.
  const AffineTransform t = affineTransformMake(2, 1, -1, 3, 4, -5);
  const AffineTransform inv = affineTransformInvert(t);
  const Vec2 back = pointApplyAffineTransform(pointApplyAffineTransform(Vec2(7, -2), t), inv);
  EXPECT_NEAR(back.x, 7, 1e-5f);
  EXPECT_NEAR(back.y, -2, 1e-5f);

  // Row one holds a, c and tx, and row two holds b, d and ty. The 9s in the z column and in the
  // third row must have no effect on the two-dimensional part.
  const Mat4 m(2, -1, 9, 4, 1, 3, 9, -5, 9, 9, 9, 9, 0, 0, 0, 1);  // rows; column 3 is z
  AffineTransform fromM;
  affineTransformFromMat4(m, &fromM);
  EXPECT_TRUE(affineTransformEqualToTransform(fromM, t));
  Vec3 viaMat;
  affineTransformToMat4(t).transformPoint(Vec3(7, -2, 0), &viaMat);
  const Vec2 viaAffine = pointApplyAffineTransform(Vec2(7, -2), t);
  EXPECT_EQ(viaMat.x, viaAffine.x);
  EXPECT_EQ(viaMat.y, viaAffine.y);
}

TEST(Color, FloatToByteTruncates) {
  // 0.5 × 255 = 127.5, which truncates to 127, and 0.999 × 255 = 254.745, which truncates to 254.
  // 51 / 255 = 0.2.
  EXPECT_EQ(Color4B(Color4F(1, 0.5f, 0, 1)), Color4B(255, 127, 0, 255));
  EXPECT_EQ(Color4B(Color4F::GRAY), Color4B(165, 165, 165, 255));  // 0.65 x 255 = 165.75
  // Out of range: held to the byte instead of wrapping.
  EXPECT_EQ(Color4B(Color4F(2, -1, 0.999f, 1)), Color4B(255, 0, 254, 255));
  EXPECT_EQ(Color4F(Color4B(255, 0, 51, 255)), Color4F(1, 0, 0.2f, 1));
}

TEST(Color, ThreeByteComparesWithFourByteIncludingAlpha) {
  const Color3B orange = Color3B::ORANGE;
  struct Case {
    Color4B other;
    bool differs;
  };
  const Case cases[] = {
      {{255, 127, 0, 255}, false},
      {{255, 127, 0, 254}, true},  // same channels, not opaque
      {{255, 128, 0, 255}, true},
      {{0, 127, 0, 255}, true},
  };
  // A three-byte color equals a four-byte one only when the channels match and the alpha is 255.
  for (const Case& c : cases) EXPECT_EQ(orange != c.other, c.differs);
  EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
  EXPECT_EQ(Color3B(), Color3B::BLACK);
  EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
}

TEST(Color, NamedConstantsAgreeAcrossTypes) {
  const Color3B b3[] = {Color3B::WHITE, Color3B::YELLOW,  Color3B::GREEN,
                        Color3B::BLUE,  Color3B::RED,     Color3B::MAGENTA,
                        Color3B::BLACK, Color3B::ORANGE,  Color3B::GRAY};
  const Color4B b4[] = {Color4B::WHITE, Color4B::YELLOW,  Color4B::GREEN,
                        Color4B::BLUE,  Color4B::RED,     Color4B::MAGENTA,
                        Color4B::BLACK, Color4B::ORANGE,  Color4B::GRAY};
  const Color4F f4[] = {Color4F::WHITE, Color4F::YELLOW,  Color4F::GREEN,
                        Color4F::BLUE,  Color4F::RED,     Color4F::MAGENTA,
                        Color4F::BLACK, Color4F::ORANGE,  Color4F::GRAY};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(b3[i], b4[i]) << i;  // equal only when opaque
    EXPECT_EQ(f4[i].a, 1.0f) << i;
    // Float channels are compared within 1 because gray truncates from the float to 165 but is 166
    // in the byte constants.
    EXPECT_NEAR(f4[i].r * 255, b3[i].r, 1.0f) << i;
    EXPECT_NEAR(f4[i].g * 255, b3[i].g, 1.0f) << i;
    EXPECT_NEAR(f4[i].b * 255, b3[i].b, 1.0f) << i;
  }
  EXPECT_EQ(Color3B::GRAY, Color3B(166, 166, 166));
  EXPECT_EQ(Color4F::ORANGE, Color4F(1, 0.5f, 0, 1));
  EXPECT_TRUE(kEmptyString.empty());
}

}  // namespace
}  // namespace vane
