/*
 * Checks the 4x4 float matrix: storage order, translation, products and where they may write,
 * scalar multiply, inversion and its refusal on singular input, the perspective, orthographic and
 * look-at builders, axis rotations and four-row vector transforms. Elements are stored
 * column-major, so row r, column c sits at m[4c + r] and the translation lands in m[12..14].
 * Products compose right to left. translate and scale on an existing matrix multiply it on the
 * right, so they act on a point before what was already there. Comparisons use exact equality or
 * tolerances of 1e-5 and 1e-6.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/Mat4.h"

namespace vane {
namespace {

constexpr float kPi = 3.14159265358979f;

// Each component may be off by 1e-5, which leaves room for float trigonometry on values near one.
void expectNear(const Vec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// A matrix with rotation, scale and translation in it, so every element counts.
Mat4 sampleTransform() {
  Mat4 r;
  Mat4::createRotationX(0.7f, &r);
  Mat4 ry;
  Mat4::createRotationY(-1.1f, &ry);
  Mat4 m = r * ry;
  // Both calls multiply on the right, so m scales a point first, then translates it, then applies
  // the two rotations.
  m.translate(3.0f, -2.0f, 5.0f);
  m.scale(2.0f, 0.5f, 4.0f);
  return m;
}

TEST(Mat4, DefaultIsIdentityAndRowsAreStoredColumnMajor) {
  EXPECT_TRUE(Mat4().isIdentity());
  EXPECT_EQ(Mat4(), Mat4::IDENTITY);

  // The arguments are read row by row. For example, row 0, column 1 holds 2 and must be stored at
  // m[4].
  const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  // Element (row r, column c) at 4c + r.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[4 * c + r], float(r * 4 + c + 1)) << r << "," << c;
  }
  // This is m read column by column; the array constructor takes storage order as it is.
  const float storage[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
  EXPECT_EQ(Mat4(storage), m);
}

TEST(Mat4, TranslationLandsInTwelveToFourteenAndMovesPoints) {
  Mat4 m;
  m.translate(1, 2, 3);
  EXPECT_EQ(m.m[12], 1);
  EXPECT_EQ(m.m[13], 2);
  EXPECT_EQ(m.m[14], 3);

  Vec3 p(1, 1, 1);
  m.transformPoint(&p);
  expectNear(p, 2, 3, 4);

  // A direction (w = 0) ignores the translation.
  Vec3 d;
  m.transformVector(1, 1, 1, 0, &d);
  expectNear(d, 1, 1, 1);
}

TEST(Mat4, TranslateAppliesBeforeTheExistingTransform) {
  Mat4 s;
  Mat4::createScale(2, 3, 4, &s);
  s.translate(1, 1, 1);  // s x translation: the point moves first, then scales
  Vec3 out;
  s.transformPoint(Vec3(0, 0, 0), &out);
  // The origin is first moved to (1, 1, 1), then scaled by (2, 3, 4), giving (2, 3, 4).
  expectNear(out, 2, 3, 4);

  Mat4 t;
  Mat4::createTranslation(1, 1, 1, &t);
  Mat4 scale;
  Mat4::createScale(2, 3, 4, &scale);
  EXPECT_TRUE((scale * t).equals(s));
}

TEST(Mat4, MultiplyComposesRightToLeftAndMayWriteIntoAnOperand) {
  Mat4 t;
  Mat4::createTranslation(10, 0, 0, &t);
  Mat4 r;
  Mat4::createRotationZ(kPi / 2, &r);

  // (t x r) p rotates first, then translates.
  Vec3 p;
  (t * r).transformPoint(Vec3(1, 0, 0), &p);
  // (1, 0, 0) turned 90 degrees about z is (0, 1, 0); adding the translation of 10 on x gives (10,
  // 1, 0).
  expectNear(p, 10, 1, 0);
  (r * t).transformPoint(Vec3(1, 0, 0), &p);
  // Here the translation comes first, giving (11, 0, 0), and the turn takes that to (0, 11, 0).
  expectNear(p, 0, 11, 0);

  const Mat4 a = sampleTransform();
  const Mat4 b = a.getInversed() * t;
  const Mat4 expected = a * b;
  Mat4 intoFirst = a;
  // Writing into an operand must match the product written into a fresh matrix exactly, so
  // multiply has to read both inputs in full before it writes.
  Mat4::multiply(intoFirst, b, &intoFirst);
  EXPECT_EQ(intoFirst, expected);
  Mat4 intoSecond = b;
  Mat4::multiply(a, intoSecond, &intoSecond);
  EXPECT_EQ(intoSecond, expected);
  Mat4 member = a;
  // The member form multiplies on the right, giving this times b.
  member.multiply(b);
  EXPECT_EQ(member, expected);
}

TEST(Mat4, MultiplyByScalarScalesEveryElement) {
  const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Mat4 out;
  Mat4::multiply(m, -2.0f, &out);
  // Scaling by -2 is exact in float, so exact equality holds.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], -2.0f * m.m[i]);
}

TEST(Mat4, InverseUndoesTheTransform) {
  const Mat4 m = sampleTransform();
  Mat4 inv = m;
  // inverse works in place and returns whether it succeeded.
  ASSERT_TRUE(inv.inverse());
  const Mat4 product = m * inv;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Mat4::IDENTITY.m[i], 1e-5f) << i;

  Vec3 p;
  m.transformPoint(Vec3(1, 2, 3), &p);
  inv.transformPoint(&p);
  expectNear(p, 1, 2, 3);
  EXPECT_EQ(m.getInversed(), inv);
  EXPECT_NEAR(m.determinant(), 4.0f, 1e-5f);  // rotations keep volume; scale 2 x 0.5 x 4
}

TEST(Mat4, SingularMatrixIsNotInvertedAndStaysAsItWas) {
  const Mat4 cases[] = {
      Mat4::ZERO,
      Mat4(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1),  // two proportional rows
      Mat4(1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f, 0, 0, 0, 0, 1e-10f),  // det 1e-40
  };
  for (const Mat4& c : cases) {
    Mat4 m = c;
    EXPECT_FALSE(m.inverse());
    EXPECT_EQ(m, c);
    // For a singular matrix, getInversed hands back the input unchanged.
    EXPECT_EQ(c.getInversed(), c);
  }
}

TEST(Mat4, PerspectiveMatchesTheFieldOfView) {
  Mat4 m = Mat4::ZERO;
  // The field of view is in degrees, so f = 1 / tan(30 degrees), about 1.732.
  Mat4::createPerspective(60.0f, 1.0f, 1.0f, 100.0f, &m);
  const float f = 1.0f / std::tan(30.0f * kPi / 180.0f);
  EXPECT_NEAR(m.m[0], f, 1e-5f);
  EXPECT_NEAR(m.m[5], f, 1e-5f);
  // With near 1 and far 100: m[10] = (far + near) / (near - far) = -101/99, and m[14] = 2 far near
  // / (near - far) = -200/99.
  EXPECT_NEAR(m.m[10], -101.0f / 99.0f, 1e-6f);
  // With -1 in m[11] and 0 in m[15], w becomes -z.
  EXPECT_EQ(m.m[11], -1.0f);
  EXPECT_NEAR(m.m[14], -200.0f / 99.0f, 1e-6f);
  EXPECT_EQ(m.m[15], 0.0f);

  // The aspect widens x only; the near and far planes land on -1 and 1.
  Mat4::createPerspective(60.0f, 2.0f, 1.0f, 100.0f, &m);
  EXPECT_NEAR(m.m[0], f / 2.0f, 1e-5f);
  for (float z : {-1.0f, -100.0f}) {
    Vec4 clip;
    m.transformVector(Vec4(0, 0, z, 1), &clip);
    // For z = -1: clip.z = 101/99 - 200/99 = -1 and w = 1. For z = -100: clip.z = 9900/99 = 100
    // and w = 100, which gives 1.
    EXPECT_NEAR(clip.z / clip.w, z == -1.0f ? -1.0f : 1.0f, 1e-5f);
  }
}

TEST(Mat4, DegeneratePerspectiveLeavesTheOutputAlone) {
  for (float fov : {0.0f, 180.0f, 360.0f}) {
    Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Mat4 before = m;
    Mat4::createPerspective(fov, 1.5f, 1.0f, 10.0f, &m);
    // The whole matrix is compared with its old contents, so a refused field of view may not write
    // any element.
    EXPECT_EQ(m, before) << fov;
  }
}

TEST(Mat4, OrthographicMapsTheBoxOntoClipSpace) {
  Mat4 m;
  // With left 0, right 1080, bottom 0, top 1920 and near -1024, far 1024: m[10] = -2/2048, m[12]
  // and m[13] are -1, and m[14] = 0.
  Mat4::createOrthographicOffCenter(0, 1080, 0, 1920, -1024, 1024, &m);
  const float expected[16] = {2.0f / 1080, 0, 0, 0, 0, 2.0f / 1920, 0, 0, 0, 0, -1.0f / 1024, 0,
                              -1, -1, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << i;

  Vec3 p;
  m.transformPoint(Vec3(1080, 1920, 1024), &p);
  // The far corner maps to (1, 1); a z of 1024 scales by -1/1024 to -1.
  expectNear(p, 1, 1, -1);
  m.transformPoint(Vec3(540, 0, 0), &p);
  expectNear(p, 0, -1, 0);
}

TEST(Mat4, LookAtPutsTheTargetStraightAhead) {
  Mat4 m;
  Mat4::createLookAt(Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0), &m);
  Mat4 expected;
  expected.m[14] = -10;
  // An eye on +z looking at the origin with y up needs no rotation; only m[14] moves the world
  // back by 10.
  EXPECT_TRUE(m.equals(expected));

  // From the side, with an up vector that is not unit length.
  Mat4::createLookAt(10, 0, 0, 0, 0, 0, 0, 5, 0, &m);
  Vec3 p;
  m.transformPoint(Vec3(0, 0, 0), &p);
  // The target lands 10 units straight ahead, on -z.
  expectNear(p, 0, 0, -10);
  m.transformPoint(Vec3(0, 1, 0), &p);
  expectNear(p, 0, 1, -10);
  m.transformPoint(Vec3(0, 0, -1), &p);  // to the camera's right
  expectNear(p, 1, 0, -10);
  // Row 3 is stored in elements 3, 7, 11 and 15, and must stay (0, 0, 0, 1).
  EXPECT_EQ(m.m[3], 0);
  EXPECT_EQ(m.m[7], 0);
  EXPECT_EQ(m.m[11], 0);
  EXPECT_EQ(m.m[15], 1);
}

TEST(Mat4, RotationsTurnTheAxes) {
  Mat4 rx;
  Mat4::createRotationX(kPi / 2, &rx);
  // m[6] is row 2, column 1, holding sin(90 degrees). The y axis therefore turns to z.
  EXPECT_FLOAT_EQ(rx.m[6], 1.0f);
  EXPECT_FLOAT_EQ(rx.m[9], -1.0f);
  Vec3 p;
  rx.transformPoint(Vec3(0, 1, 0), &p);
  expectNear(p, 0, 0, 1);

  Mat4 ry;
  Mat4::createRotationY(kPi / 2, &ry);
  // For a rotation about y, the sine terms sit in row 2, column 0 (negated) and row 0, column 2,
  // so z turns to x.
  EXPECT_FLOAT_EQ(ry.m[2], -1.0f);
  EXPECT_FLOAT_EQ(ry.m[8], 1.0f);
  ry.transformPoint(Vec3(0, 0, 1), &p);
  expectNear(p, 1, 0, 0);
}

TEST(Mat4, TransformVectorUsesAllFourRows) {
  Mat4 m;
  // A 90-degree field of view makes f = 1, so x and y pass unchanged. Near 1 and far 3 give m[10]
  // = -2 and m[14] = -3.
  Mat4::createPerspective(90.0f, 1.0f, 1.0f, 3.0f, &m);
  Vec4 v(1, 2, -2, 1);
  m.transformVector(&v);
  EXPECT_NEAR(v.x, 1, 1e-5f);
  EXPECT_NEAR(v.y, 2, 1e-5f);
  EXPECT_NEAR(v.z, 1, 1e-5f);  // -(4 / 2)(-2) - 3
  EXPECT_NEAR(v.w, 2, 1e-5f);  // w = -z
  // operator* on a Vec4 must agree with transformVector.
  const Vec4 viaOperator = m * Vec4(1, 2, -2, 1);
  EXPECT_TRUE(viaOperator.equals(v));
}

}  // namespace
}  // namespace vane
