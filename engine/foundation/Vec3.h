#pragma once
// 3-component float vectors (eye positions, node translations).
#include <cmath>

#include "engine/foundation/Vec2.h"

namespace vane {

class Vec3 {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vec3() = default;
  constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

  void set(float xx, float yy, float zz) {
    x = xx;
    y = yy;
    z = zz;
  }
  float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
  float lengthSquared() const { return x * x + y * y + z * z; }
  float length() const { return std::sqrt(lengthSquared()); }

  // out = a x b; out may alias a or b.
  static void cross(const Vec3& a, const Vec3& b, Vec3* out) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    out->set(cx, cy, cz);
  }
  // out = a - b.
  static void subtract(const Vec3& a, const Vec3& b, Vec3* out) {
    out->set(a.x - b.x, a.y - b.y, a.z - b.z);
  }

  // Unit length in place; left as it is when already unit length or too short.
  void normalize() {
    float n = x * x + y * y + z * z;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    if (n < kMathTolerance) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
  }
  Vec3 getNormalized() const {
    Vec3 v(*this);
    v.normalize();
    return v;
  }

  bool equals(const Vec3& v) const {
    return std::fabs(x - v.x) < kMathEpsilon && std::fabs(y - v.y) < kMathEpsilon &&
           std::fabs(z - v.z) < kMathEpsilon;
  }

  Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
  Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
  Vec3 operator-() const { return Vec3(-x, -y, -z); }
  Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
  bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const Vec3& v) const { return !(*this == v); }

  static const Vec3 ZERO;
};

}  // namespace vane
