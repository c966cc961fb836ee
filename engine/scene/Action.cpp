#include "engine/scene/Action.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/foundation/EngineUtils.h"

namespace vane {

std::string Action::description() const { return formatText("<Action | Tag = %d", _tag); }

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target) {
  _originalTarget = target;
  _target = target;
  ++_runs;
}

void Action::stop() {
  _target = nullptr;
  ++_runs;
}

void Action::step(float) {}

void Action::update(float) {}

void FiniteTimeAction::setDuration(float duration) {
  // 0 and NaN last the smallest step (a NaN would never end nor begin);
  // a negative is kept and ends on the first step; an infinite one never ends.
  _duration = duration == 0 || std::isnan(duration) ? FLT_EPSILON : duration;
}

bool FiniteTimeAction::isEndless() const { return std::isinf(_duration) && _duration > 0; }

void FiniteTimeAction::updateAt(float seconds) {
  float t = seconds / std::max(_duration, FLT_EPSILON);
  if (!(t < 1.0f)) {  // also catches a NaN
    t = 1.0f;
  } else if (t <= 0.0f) {
    t = 0.0f;
  }
  update(t);
}

}  // namespace vane
