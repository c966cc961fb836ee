#pragma once
// 4x4 float matrix for the matrix stacks and node transforms. Column-major, as
// GL takes it: element (row r, column c) is m[4c + r]; translation in 12, 13, 14.
// Used per node per frame, so it stays a plain array with no hidden state.
#include <cstring>

#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace vane {

class Mat4 {
 public:
  float m[16];

  // The identity.
  constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  // Elements given row by row (m11, m12, ..., m44), stored column-major.
  constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                 float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                 float m43, float m44)
      : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}
  // Sixteen floats in storage (column-major) order.
  explicit Mat4(const float* mat) { std::memcpy(m, mat, sizeof(m)); }

  static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
  static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                           float targetZ, float upX, float upY, float upZ, Mat4* dst);
  // Field of view in degrees. dst is left untouched for a degenerate angle
  // (half of it a multiple of a right angle, e.g. 0 or 180 degrees).
  static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar,
                                Mat4* dst);
  static void createOrthographicOffCenter(float left, float right, float bottom, float top,
                                          float zNear, float zFar, Mat4* dst);
  static void createTranslation(float x, float y, float z, Mat4* dst);
  static void createScale(float x, float y, float z, Mat4* dst);
  // Angles in radians.
  static void createRotationX(float angle, Mat4* dst);
  static void createRotationY(float angle, Mat4* dst);
  static void createRotationZ(float angle, Mat4* dst);

  void setIdentity() { std::memcpy(m, kIdentity, sizeof(m)); }
  bool isIdentity() const { return std::memcmp(m, kIdentity, sizeof(m)) == 0; }
  float determinant() const;

  // Inverts in place; false, with the matrix unchanged, when it is singular.
  bool inverse();
  // An inverted copy; an unchanged copy when singular.
  Mat4 getInversed() const {
    Mat4 r(*this);
    r.inverse();
    return r;
  }

  // this = this x other.
  void multiply(const Mat4& other) { multiply(*this, other, this); }
  // dst = m1 x m2; dst may be m1 or m2.
  static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
  // Every element times the scalar.
  static void multiply(const Mat4& mat, float scalar, Mat4* dst);

  // this = this x translation(x, y, z).
  void translate(float x, float y, float z) {
    m[12] += m[0] * x + m[4] * y + m[8] * z;
    m[13] += m[1] * x + m[5] * y + m[9] * z;
    m[14] += m[2] * x + m[6] * y + m[10] * z;
    m[15] += m[3] * x + m[7] * y + m[11] * z;
  }
  // this = this x scale(x, y, z).
  void scale(float x, float y, float z);

  // The matrix times (x, y, z, 1); first three rows.
  void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
  void transformPoint(const Vec3& point, Vec3* dst) const {
    transformVector(point.x, point.y, point.z, 1.0f, dst);
  }
  // The matrix times (x, y, z, w); first three rows.
  void transformVector(float x, float y, float z, float w, Vec3* dst) const {
    const float rx = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    const float ry = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    const float rz = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst->set(rx, ry, rz);
  }
  // All four rows.
  void transformVector(Vec4* vector) const { transformVector(*vector, vector); }
  void transformVector(const Vec4& v, Vec4* dst) const {
    const float rx = v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12];
    const float ry = v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13];
    const float rz = v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
    const float rw = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
    dst->set(rx, ry, rz, rw);
  }

  Mat4 operator*(const Mat4& other) const {
    Mat4 r;
    multiply(*this, other, &r);
    return r;
  }
  Mat4& operator*=(const Mat4& other) {
    multiply(other);
    return *this;
  }
  Vec4 operator*(const Vec4& v) const {
    Vec4 r;
    transformVector(v, &r);
    return r;
  }
  // Exact, element by element.
  bool operator==(const Mat4& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }
  bool operator!=(const Mat4& o) const { return !(*this == o); }
  // Every element within kMathEpsilon.
  bool equals(const Mat4& o) const;

  static const Mat4 IDENTITY;
  static const Mat4 ZERO;

 private:
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace vane
