#pragma once
// Axis-aligned rectangles for layout and hit testing. A rectangle contains the
// points on its edges.
#include <algorithm>
#include <cmath>

#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

class Rect {
 public:
  Vec2 origin;
  Size size;

  Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
  constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

  void setRect(float x, float y, float width, float height) {
    origin.set(x, y);
    size.setSize(width, height);
  }

  float getMinX() const { return origin.x; }
  float getMidX() const { return origin.x + size.width / 2.0f; }
  float getMaxX() const { return origin.x + size.width; }
  float getMinY() const { return origin.y; }
  float getMidY() const { return origin.y + size.height / 2.0f; }
  float getMaxY() const { return origin.y + size.height; }

  // Origins equal by Vec2::equals; width and height each within kMathEpsilon.
  bool equals(const Rect& r) const {
    return origin.equals(r.origin) && std::fabs(size.width - r.size.width) <= kMathEpsilon &&
           std::fabs(size.height - r.size.height) <= kMathEpsilon;
  }
  // Edges included.
  bool containsPoint(const Vec2& p) const {
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  // True when the two overlap or touch.
  bool intersectsRect(const Rect& r) const {
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
  }
  // The smallest rectangle holding both.
  Rect unionWithRect(const Rect& r) const {
    const float minX = std::min(getMinX(), r.getMinX());
    const float minY = std::min(getMinY(), r.getMinY());
    const float maxX = std::max(getMaxX(), r.getMaxX());
    const float maxY = std::max(getMaxY(), r.getMaxY());
    return Rect(minX, minY, maxX - minX, maxY - minY);
  }

  bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
  bool operator!=(const Rect& r) const { return !(*this == r); }

  static const Rect ZERO;
};

}  // namespace vane
