/*
 * Easing curves that map progress t to eased progress; both bounce curves are built from one
 * piecewise curve.
 */
#include "engine/scene/TweenFunction.h"

#include <cmath>

namespace vane {

namespace {
constexpr float kHalfPi = 1.5707964f;
// The back curves' overshoot: easeBackInCurve dips below 0 for small t and still gives exactly 1
// at t = 1, since 2.70158 - 1.70158 = 1.
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackOvershootPlusOne = 2.70158f;
constexpr float kBounceFactor = 7.5625f;
}  // namespace

float easeSineInCurve(float t) { return 1.0f - cosf(t * kHalfPi); }

float easeSineOutCurve(float t) { return sinf(t * kHalfPi); }

float easeBackInCurve(float t) { return (t * t) * (t * kBackOvershootPlusOne - kBackOvershoot); }

float easeBackOutCurve(float t) {
  float u = t - 1.0f;
  return (u * u) * (u * kBackOvershootPlusOne + kBackOvershoot) + 1.0f;
}

float bounceCurve(float t) {
  const double d = t;
  // 2.75 squared is 7.5625, so the first parabola reaches exactly 1 at t = 1/2.75.
  if (d < 1.0 / 2.75) return (t * kBounceFactor) * t;
  float u;
  if (d < 2.0 / 2.75) {
    // Each later parabola is centred on the middle of its segment (here 1.5/2.75) and climbs back
    // to 1 at both of the segment's ends.
    u = t - 0.54545456f;
    return u * (u * kBounceFactor) + 0.75f;
  }
  if (d < 2.5 / 2.75) {
    u = t - 0.8181818f;
    return u * (u * kBounceFactor) + 0.9375f;
  }
  u = t - 0.95454544f;
  return u * (u * kBounceFactor) + 0.984375f;
}

float easeBounceOutCurve(float t) { return bounceCurve(t); }

float easeBounceInCurve(float t) { return 1.0f - bounceCurve(1.0f - t); }

}  // namespace vane
