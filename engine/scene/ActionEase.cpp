/*
 * Defines the ease base and its six eases. Each ease holds a retained inner interval action and
 * starts and stops it together with itself. It runs on its own clock and passes its clamped
 * progress through a curve into the inner action's update.
 */
#include "engine/scene/ActionEase.h"

#include "engine/foundation/Assert.h"
#include "engine/scene/TweenFunction.h"

namespace vane {

// This always succeeds. The duration is copied once, so a later change to the inner action's
// duration does not reach the ease.
bool ActionEase::initWithAction(ActionInterval* inner) {
  VANE_ASSERT(inner != nullptr, "ActionEase: the inner action is null");
  initWithDuration(inner->getDuration());
  inner->retain();
  _inner = inner;
  return true;
}

ActionEase::~ActionEase() { safeRelease(_inner); }

void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // The inner action is started but never stepped; only the ease's update drives it.
  _inner->startWithTarget(target);
}

void ActionEase::updateAt(float seconds) {
  if (isEndless()) {
    _inner->updateAt(seconds);
  } else {
    ActionInterval::updateAt(seconds);
  }
}

void ActionEase::stop() {
  // The inner action stops first, while the ease still holds its target.
  _inner->stop();
  ActionInterval::stop();
}

// update maps t through the curve into the inner action. reverse wraps the reversed inner action
// in the opposite ease: EaseSineIn around a MoveBy of +10 reverses to EaseSineOut around a MoveBy
// of -10. reverse gives null when the inner action has no reverse.
#define VANE_DEFINE_EASE(Name, curve, Reverse)            \
  Name* Name::create(ActionInterval* inner) {             \
    Name* ease = new Name();                              \
    if (ease->initWithAction(inner)) {                    \
      ease->autorelease();                                \
      return ease;                                        \
    }                                                     \
    ease->release();                                      \
    return nullptr;                                       \
  }                                                       \
  void Name::update(float t) { _inner->update(curve(t)); } \
  Name* Name::clone() const { return create(_inner->clone()); } \
  ActionEase* Name::reverse() const {                     \
    ActionInterval* inner = _inner->reverse();            \
    return inner ? Reverse::create(inner) : nullptr;      \
  }

VANE_DEFINE_EASE(EaseSineIn, easeSineInCurve, EaseSineOut)
VANE_DEFINE_EASE(EaseSineOut, easeSineOutCurve, EaseSineIn)
VANE_DEFINE_EASE(EaseBackIn, easeBackInCurve, EaseBackOut)
VANE_DEFINE_EASE(EaseBackOut, easeBackOutCurve, EaseBackIn)
VANE_DEFINE_EASE(EaseBounceIn, easeBounceInCurve, EaseBounceOut)
VANE_DEFINE_EASE(EaseBounceOut, easeBounceOutCurve, EaseBounceIn)

#undef VANE_DEFINE_EASE

}  // namespace vane
