/*
 * Builds, combines and applies 2D affine transforms stored as six floats, and converts them to and
 * from a 4x4 matrix. The translate, rotate and scale helpers each return a new transform that
 * applies the extra step before the given one, which gives the same result as concatenating that
 * step first. Concat puts its first argument first. A rectangle is transformed by mapping its four
 * corners through the point function and taking their bounds.
 */
#include "engine/foundation/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace vane {

// Default member values make this the identity: a and d are 1 and the rest are 0.
const AffineTransform AffineTransform::IDENTITY;

AffineTransform affineTransformMake(float a, float b, float c, float d, float tx, float ty) {
  AffineTransform t;
  t.a = a;
  t.b = b;
  t.c = c;
  t.d = d;
  t.tx = tx;
  t.ty = ty;
  return t;
}

Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t) {
  // Summed in double so that large translations keep the small offsets.
  const double x = static_cast<double>(t.a) * point.x + static_cast<double>(t.c) * point.y + t.tx;
  const double y = static_cast<double>(t.b) * point.x + static_cast<double>(t.d) * point.y + t.ty;
  return Vec2(static_cast<float>(x), static_cast<float>(y));
}

Size sizeApplyAffineTransform(const Size& size, const AffineTransform& t) {
  return Size(static_cast<float>(static_cast<double>(t.a) * size.width +
                                 static_cast<double>(t.c) * size.height),
              static_cast<float>(static_cast<double>(t.b) * size.width +
                                 static_cast<double>(t.d) * size.height));
}

// Every corner is mapped because a rotation or shear can make any of them the extreme. For
// example, a 90° rotation (a 0, b 1, c -1, d 0) sends rect (0,0,2,1) to corners (0,0), (0,2),
// (-1,0) and (-1,2), giving Rect(-1, 0, 1, 2).
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
  const float top = rect.getMinY();
  const float left = rect.getMinX();
  const float right = rect.getMaxX();
  const float bottom = rect.getMaxY();

  const Vec2 tl = pointApplyAffineTransform(Vec2(left, top), t);
  const Vec2 tr = pointApplyAffineTransform(Vec2(right, top), t);
  const Vec2 bl = pointApplyAffineTransform(Vec2(left, bottom), t);
  const Vec2 br = pointApplyAffineTransform(Vec2(right, bottom), t);

  const float minX = std::min({tl.x, tr.x, bl.x, br.x});
  const float maxX = std::max({tl.x, tr.x, bl.x, br.x});
  const float minY = std::min({tl.y, tr.y, bl.y, br.y});
  const float maxY = std::max({tl.y, tr.y, bl.y, br.y});
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

// The new translation is t's linear part applied to (dx, dy), added to t's own translation. With t
// a scale by 2, translating by (3, 0) gives tx 6.
AffineTransform affineTransformTranslate(const AffineTransform& t, float dx, float dy) {
  return affineTransformMake(t.a, t.b, t.c, t.d, t.tx + t.a * dx + t.c * dy,
                             t.ty + t.b * dx + t.d * dy);
}

AffineTransform affineTransformRotate(const AffineTransform& t, float angle) {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  return affineTransformMake(t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s,
                             t.d * c - t.b * s, t.tx, t.ty);
}

AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy) {
  return affineTransformMake(t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty);
}

// A point goes through t1's linear part and translation, then through t2. That is why t1's
// translation is multiplied by t2's matrix before t2.tx and t2.ty are added.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
  return affineTransformMake(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                             t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
  const float det = t.a * t.d - t.b * t.c;
  return affineTransformMake(t.d / det, -t.b / det, -t.c / det, t.a / det,
                             (t.c * t.ty - t.d * t.tx) / det, (t.b * t.tx - t.a * t.ty) / det);
}

// Compares exact floats with no tolerance, so a transform rebuilt through rotation or inversion
// may differ by rounding and compare unequal.
bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2) {
  return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx &&
         t1.ty == t2.ty;
}

void affineTransformFromMat4(const Mat4& m, AffineTransform* out) {
  out->a = m.m[0];
  out->b = m.m[1];
  out->c = m.m[4];
  out->d = m.m[5];
  out->tx = m.m[12];
  out->ty = m.m[13];
}

// Elements other than the six written keep whatever Mat4's default constructor gives them.
Mat4 affineTransformToMat4(const AffineTransform& t) {
  Mat4 m;
  m.m[0] = t.a;
  m.m[1] = t.b;
  m.m[4] = t.c;
  m.m[5] = t.d;
  m.m[12] = t.tx;
  m.m[13] = t.ty;
  return m;
}

}  // namespace vane
