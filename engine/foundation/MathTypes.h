#pragma once
// All the engine's value types in one include.
#include <string>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace vane {

// Returned by reference by engine code that has no string to give.
extern const std::string kEmptyString;

}  // namespace vane
