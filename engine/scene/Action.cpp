#include "engine/scene/Action.h"

#include <cfloat>
#include <cmath>

#include "engine/foundation/EngineUtils.h"

namespace vane {

std::string Action::description() const { return formatText("<Action | Tag = %d", _tag); }

bool Action::isDone() const { return true; }

void Action::startWithTarget(Node* target) {
  _originalTarget = target;
  _target = target;
}

void Action::stop() { _target = nullptr; }

void Action::step(float) {}

void Action::update(float) {}

void FiniteTimeAction::setDuration(float duration) {
  _duration = duration > 0 && std::isfinite(duration) ? duration : FLT_EPSILON;
}

}  // namespace vane
