/*
 * Holds a width and a height as two floats that default to zero, with component-wise arithmetic,
 * scaling by a float and explicit conversions to and from Vec2.
 */
#pragma once
// Widths and heights for layout.
#include <cmath>

#include "engine/foundation/Vec2.h"

namespace vane {

class Size {
 public:
  float width = 0.0f;
  float height = 0.0f;

  Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

  void setSize(float w, float h) {
    width = w;
    height = h;
  }
  explicit operator Vec2() const { return Vec2(width, height); }

  Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
  Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
  Size operator*(float a) const { return Size(width * a, height * a); }
  // Dividing by zero follows float rules and gives infinite or NaN components rather than failing.
  Size operator/(float a) const { return Size(width / a, height / a); }
  // Both components within kMathEpsilon.
  bool equals(const Size& s) const {
    return std::fabs(width - s.width) <= kMathEpsilon && std::fabs(height - s.height) <= kMathEpsilon;
  }
  // Exact comparison of both components, unlike equals; a NaN component makes a size unequal even
  // to itself.
  bool operator==(const Size& s) const { return width == s.width && height == s.height; }
  bool operator!=(const Size& s) const { return !(*this == s); }

  static const Size ZERO;
};

}  // namespace vane
