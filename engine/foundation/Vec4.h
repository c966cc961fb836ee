/*
 * Four floats passed by value, with a tolerant comparison (equals, within kMathEpsilon from Vec2.h
 * on each component) and an exact one (operator==), and no arithmetic.
 */
#pragma once
// 4-component float vectors (homogeneous points).
#include <cmath>

#include "engine/foundation/Vec2.h"

namespace vane {

class Vec4 {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  Vec4() = default;
  constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

  void set(float xx, float yy, float zz, float ww) {
    x = xx;
    y = yy;
    z = zz;
    w = ww;
  }
  // Example: (0,0,0,0) and (0,0,0,1e-8f) are equal here, since 1e-8 is below kMathEpsilon, while
  // operator== answers false.
  bool equals(const Vec4& v) const {
    return std::fabs(x - v.x) < kMathEpsilon && std::fabs(y - v.y) < kMathEpsilon &&
           std::fabs(z - v.z) < kMathEpsilon && std::fabs(w - v.w) < kMathEpsilon;
  }
  bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const Vec4& v) const { return !(*this == v); }
};

}  // namespace vane
