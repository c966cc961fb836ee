#pragma once
// Easing curves: each maps progress t (0..1 in use) to eased progress. The
// back curves leave 0..1 on purpose; callers receive the values unclamped.

namespace vane {

float easeSineInCurve(float t);
float easeSineOutCurve(float t);
float easeBackInCurve(float t);
float easeBackOutCurve(float t);
// Four parabolas; the branch limits are compared in double precision, so
// the float nearest a limit falls on the side the double puts it.
float bounceCurve(float t);
float easeBounceInCurve(float t);
float easeBounceOutCurve(float t);

}  // namespace vane
