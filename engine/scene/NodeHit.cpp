#include "engine/scene/NodeHit.h"

#include <cmath>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Vec3.h"
#include "engine/scene/Node.h"

namespace vane {

namespace {

// Below this share of the product of its axes' lengths the area the node's
// plane spans in the world is rounding noise: a zero scale on an axis, or a
// parent's, flattens the plane onto a line (or a point).
constexpr float kFlatArea = 1e-5f;

}  // namespace

bool nodeContainsWorldPoint(const Node* node, const Vec2& worldPoint) {
  Mat4 transform = node->getNodeToWorldTransform();
  const float* m = transform.m;
  const float area = std::fabs(m[0] * m[5] - m[1] * m[4]);
  // Written so that NaN (and zero-length axes) also count as flat.
  if (!(area > kFlatArea * std::hypot(m[0], m[1]) * std::hypot(m[4], m[5]))) return false;
  if (!transform.inverse()) return false;
  Vec3 local;
  transform.transformVector(worldPoint.x, worldPoint.y, 0, 1, &local);
  const Size& size = node->getContentSize();
  return Rect(0, 0, size.width, size.height).containsPoint(Vec2(local.x, local.y));
}

}  // namespace vane
