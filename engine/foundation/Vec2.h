#pragma once
// Points and 2D vectors. Plain values, copied freely.
#include <cmath>

namespace vane {

// Comparisons of the math types are within this per component.
constexpr float kMathEpsilon = 1.1920929e-7f;
// Normalisation treats shorter vectors as zero.
constexpr float kMathTolerance = 2e-37f;

class Vec2 {
 public:
  float x = 0.0f;
  float y = 0.0f;

  Vec2() = default;
  constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

  void set(float xx, float yy) {
    x = xx;
    y = yy;
  }
  void add(const Vec2& v) {
    x += v.x;
    y += v.y;
  }
  void subtract(const Vec2& v) {
    x -= v.x;
    y -= v.y;
  }
  void scale(float s) {
    x *= s;
    y *= s;
  }
  float dot(const Vec2& v) const { return x * v.x + y * v.y; }
  float lengthSquared() const { return x * x + y * y; }
  float length() const { return std::sqrt(x * x + y * y); }
  float distance(const Vec2& v) const { return (*this - v).length(); }

  // Unit length in place; left as it is when already unit length or too short.
  void normalize();
  Vec2 getNormalized() const {
    Vec2 v(*this);
    v.normalize();
    return v;
  }

  bool isZero() const { return x == 0.0f && y == 0.0f; }
  // Both components differ by less than kMathEpsilon.
  bool equals(const Vec2& v) const {
    return std::fabs(x - v.x) < kMathEpsilon && std::fabs(y - v.y) < kMathEpsilon;
  }

  Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
  Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
  Vec2 operator-() const { return Vec2(-x, -y); }
  Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
  Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
  Vec2& operator+=(const Vec2& v) {
    add(v);
    return *this;
  }
  Vec2& operator-=(const Vec2& v) {
    subtract(v);
    return *this;
  }
  Vec2& operator*=(float s) {
    scale(s);
    return *this;
  }
  // Exact comparison; use equals for the tolerant one.
  bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
  bool operator!=(const Vec2& v) const { return !(*this == v); }

  static const Vec2 ZERO;
  static const Vec2 ONE;
};

inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

inline void Vec2::normalize() {
  float n = x * x + y * y;
  if (n == 1.0f) return;
  n = std::sqrt(n);
  if (n < kMathTolerance) return;
  n = 1.0f / n;
  x *= n;
  y *= n;
}

}  // namespace vane
