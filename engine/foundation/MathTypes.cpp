/*
 * Defines the shared zero and one constants of the value types and kEmptyString.
 */
#include "engine/foundation/MathTypes.h"

namespace vane {

const Vec2 Vec2::ZERO(0.0f, 0.0f);
const Vec2 Vec2::ONE(1.0f, 1.0f);
const Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
const Size Size::ZERO(0.0f, 0.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

const std::string kEmptyString;

}  // namespace vane
