#pragma once
// 2D affine transforms, for bounding boxes: (x, y) -> (a x + c y + tx, b x + d y + ty).
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

struct AffineTransform {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
  float tx = 0.0f, ty = 0.0f;

  static const AffineTransform IDENTITY;
};

AffineTransform affineTransformMake(float a, float b, float c, float d, float tx, float ty);
Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
// The size's vector transformed without translation.
Size sizeApplyAffineTransform(const Size& size, const AffineTransform& t);
// The bounding box of the four transformed corners.
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t);
AffineTransform affineTransformTranslate(const AffineTransform& t, float dx, float dy);
// Angle in radians.
AffineTransform affineTransformRotate(const AffineTransform& t, float angle);
AffineTransform affineTransformScale(const AffineTransform& t, float sx, float sy);
// t1 followed by t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// Callers pass invertible transforms only: a zero determinant divides by zero.
AffineTransform affineTransformInvert(const AffineTransform& t);
bool affineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);
// a, b, c, d, tx, ty from elements 0, 1, 4, 5, 12, 13.
void affineTransformFromMat4(const Mat4& m, AffineTransform* out);
Mat4 affineTransformToMat4(const AffineTransform& t);

}  // namespace vane
