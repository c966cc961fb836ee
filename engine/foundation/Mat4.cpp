/*
 * Builds and combines 4x4 float matrices held column by column in `m`, with the translation in
 * m[12..14]: camera look-at, perspective and orthographic projections, translation, scale and
 * rotations about each axis, plus the determinant, an in-place inverse, products and a tolerant
 * comparison. The create functions overwrite a caller's `dst`, while `inverse` and `scale` change
 * the matrix itself. The determinant and the inverse both work from one set of 2x2 minors,
 * computed once by a local helper.
 */
#include "engine/foundation/Mat4.h"

#include <cmath>

namespace vane {

namespace {
// Degrees to radians and the right angle, in single precision.
constexpr float kDegToRad = 0.0174532925f;
constexpr float kPiOver2 = 1.57079632679489661923f;
constexpr float kDegenerateAngle = 1e-6f;
}  // namespace

constexpr float Mat4::kIdentity[16];

const Mat4 Mat4::IDENTITY;
const Mat4 Mat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
  createLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z, dst);
}

// The z axis points from target to eye, and x = up × z and y = z × x, each normalized. Each axis
// fills a row of the rotation, and the last column moves the eye to the origin. For example, eye
// (0,0,5), target at the origin and up (0,1,0) give x = (1,0,0), y = (0,1,0), z = (0,0,1) and
// d[14] = -5, so the eye lands on (0,0,0).
void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                        float targetZ, float upX, float upY, float upZ, Mat4* dst) {
  const Vec3 eye(eyeX, eyeY, eyeZ);
  Vec3 up(upX, upY, upZ);
  up.normalize();

  Vec3 zaxis;
  Vec3::subtract(eye, Vec3(targetX, targetY, targetZ), &zaxis);
  zaxis.normalize();
  Vec3 xaxis;
  Vec3::cross(up, zaxis, &xaxis);
  xaxis.normalize();
  Vec3 yaxis;
  Vec3::cross(zaxis, xaxis, &yaxis);
  yaxis.normalize();

  float* d = dst->m;
  d[0] = xaxis.x;
  d[1] = yaxis.x;
  d[2] = zaxis.x;
  d[3] = 0.0f;
  d[4] = xaxis.y;
  d[5] = yaxis.y;
  d[6] = zaxis.y;
  d[7] = 0.0f;
  d[8] = xaxis.z;
  d[9] = yaxis.z;
  d[10] = zaxis.z;
  d[11] = 0.0f;
  d[12] = -xaxis.dot(eye);
  d[13] = -yaxis.dot(eye);
  d[14] = -zaxis.dot(eye);
  d[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar,
                             Mat4* dst) {
  const float halfAngle = fieldOfView * kDegToRad * 0.5f;
  // A half angle whose remainder by the right angle is under kDegenerateAngle returns early and
  // leaves `dst` exactly as it was. At zero, the tangent below would be zero and divided by.
  if (std::fabs(std::fmod(halfAngle, kPiOver2)) < kDegenerateAngle) return;
  const float t = std::tan(halfAngle);
  const float fn = 1.0f / (zFar - zNear);

  // Each slot not set below stays zero, m[15] included, so the result's w is -z, as a perspective
  // divide needs.
  std::memset(dst->m, 0, sizeof(dst->m));
  // For example, a 90 degree field and aspect 2 give halfAngle π/4 and t = 1, so m[0] = 0.5 and
  // m[5] = 1.
  dst->m[0] = 1.0f / (t * aspectRatio);
  dst->m[5] = 1.0f / t;
  dst->m[10] = -(zNear + zFar) * fn;
  dst->m[11] = -1.0f;
  dst->m[14] = -2.0f * zFar * zNear * fn;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top,
                                       float zNear, float zFar, Mat4* dst) {
  std::memset(dst->m, 0, sizeof(dst->m));
  // This maps left..right onto -1..1. With left 0 and right 100, m[0] = 0.02 and m[12] = -1, so x
  // = 0 goes to -1 and x = 100 goes to 1.
  dst->m[0] = 2.0f / (right - left);
  dst->m[5] = 2.0f / (top - bottom);
  dst->m[10] = 2.0f / (zNear - zFar);
  dst->m[12] = (left + right) / (left - right);
  dst->m[13] = (top + bottom) / (bottom - top);
  dst->m[14] = (zNear + zFar) / (zNear - zFar);
  dst->m[15] = 1.0f;
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst) {
  dst->setIdentity();
  dst->m[12] = x;
  dst->m[13] = y;
  dst->m[14] = z;
}

void Mat4::createScale(float x, float y, float z, Mat4* dst) {
  dst->setIdentity();
  dst->m[0] = x;
  dst->m[5] = y;
  dst->m[10] = z;
}

// The angle is in radians, passed straight to cos and sin with no degree conversion.
void Mat4::createRotationX(float angle, Mat4* dst) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  dst->setIdentity();
  dst->m[5] = c;
  dst->m[6] = s;
  dst->m[9] = -s;
  dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  dst->setIdentity();
  dst->m[0] = c;
  dst->m[2] = -s;
  dst->m[8] = s;
  dst->m[10] = c;
}

void Mat4::createRotationZ(float angle, Mat4* dst) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  dst->setIdentity();
  dst->m[0] = c;
  dst->m[1] = s;
  dst->m[4] = -s;
  dst->m[5] = c;
}

namespace {
// The 2x2 minors of the top and bottom row pairs, shared by the determinant
// and the inverse.
struct Minors {
  float a0, a1, a2, a3, a4, a5, b0, b1, b2, b3, b4, b5;
  explicit Minors(const float* m)
      : a0(m[0] * m[5] - m[1] * m[4]),
        a1(m[0] * m[6] - m[2] * m[4]),
        a2(m[0] * m[7] - m[3] * m[4]),
        a3(m[1] * m[6] - m[2] * m[5]),
        a4(m[1] * m[7] - m[3] * m[5]),
        a5(m[2] * m[7] - m[3] * m[6]),
        b0(m[8] * m[13] - m[9] * m[12]),
        b1(m[8] * m[14] - m[10] * m[12]),
        b2(m[8] * m[15] - m[11] * m[12]),
        b3(m[9] * m[14] - m[10] * m[13]),
        b4(m[9] * m[15] - m[11] * m[13]),
        b5(m[10] * m[15] - m[11] * m[14]) {}
  // Laplace expansion: each minor of the first pair of columns times its complementary minor of
  // the last pair, with alternating signs.
  float det() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};
}  // namespace

float Mat4::determinant() const { return Minors(m).det(); }

bool Mat4::inverse() {
  const Minors k(m);
  const float det = k.det();
  // A determinant within kMathTolerance of zero leaves the matrix unchanged and returns false.
  if (std::fabs(det) <= kMathTolerance) return false;

  float inv[16];
  // The sixteen entries are the adjugate, cofactors built from the shared minors, and they are
  // scaled by 1/det afterwards.
  inv[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
  inv[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
  inv[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
  inv[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;

  inv[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
  inv[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
  inv[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
  inv[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;

  inv[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
  inv[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
  inv[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
  inv[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;

  inv[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
  inv[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
  inv[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
  inv[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
  // Into a temporary first: dst may be either operand.
  float p[16];
  const float* a = m1.m;
  const float* b = m2.m;
  for (int c = 0; c < 4; ++c) {
    const float b0 = b[4 * c], b1 = b[4 * c + 1], b2 = b[4 * c + 2], b3 = b[4 * c + 3];
    for (int r = 0; r < 4; ++r) {
      // Column c of the product is m1's columns weighted by column c of m2. This is m1·m2, so on a
      // column vector m2 acts first.
      p[4 * c + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
    }
  }
  std::memcpy(dst->m, p, sizeof(p));
}

void Mat4::multiply(const Mat4& mat, float scalar, Mat4* dst) {
  for (int i = 0; i < 16; ++i) dst->m[i] = mat.m[i] * scalar;
}

// Scaling columns 0, 1 and 2 by x, y and z equals multiplying by a scale matrix on the right, so
// the scale applies before this matrix's own transform.
void Mat4::scale(float x, float y, float z) {
  for (int r = 0; r < 4; ++r) {
    m[r] *= x;
    m[4 + r] *= y;
    m[8 + r] *= z;
  }
}

bool Mat4::equals(const Mat4& o) const {
  for (int i = 0; i < 16; ++i) {
    // Every entry must lie within kMathEpsilon of the other matrix's entry; one entry that differs
    // by that much or more makes the matrices unequal.
    if (std::fabs(m[i] - o.m[i]) >= kMathEpsilon) return false;
  }
  return true;
}

}  // namespace vane
