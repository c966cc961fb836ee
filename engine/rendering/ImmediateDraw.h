#pragma once
// Draws a filled polygon or rectangle at once, in the current GL state, with
// the uniform-colour program and the director's current matrices. The
// layout's stencil clipping clears its bit with it.
#include "engine/foundation/Color.h"
#include "engine/foundation/Vec2.h"

namespace vane {

class ImmediateDraw {
 public:
  // A triangle fan of `count` points; counts one batch and `count` vertices.
  static void drawSolidPoly(const Vec2* points, unsigned count, const Color4F& color);
  static void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
  // Lets go of the program (the director's purge).
  static void free();
};

}  // namespace vane
