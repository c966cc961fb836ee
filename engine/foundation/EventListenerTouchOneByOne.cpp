/*
 * Builds one-by-one touch listeners and keeps their list of claimed touches. Each claimed touch is
 * retained once and stays in _claimedTouches until dropClaim or dropAllClaims releases it. The
 * destructor drops whatever claims remain. The dispatcher, a friend, decides when to claim and
 * drop; this code only keeps the list matched to the references it holds.
 */
#include "engine/foundation/EventListenerTouchOneByOne.h"

#include <algorithm>

#include "engine/foundation/Touch.h"

namespace vane {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__vn_touch_one_by_one";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* listener = new EventListenerTouchOneByOne();
  if (listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

// Balances the retain taken for each claim that is still open.
EventListenerTouchOneByOne::~EventListenerTouchOneByOne() { dropAllClaims(); }

bool EventListenerTouchOneByOne::init() {
  // The dispatcher drives the four touch callbacks itself.
  return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

bool EventListenerTouchOneByOne::checkAvailable() { return static_cast<bool>(onTouchBegan); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
  EventListenerTouchOneByOne* copy = create();
  if (!copy) return nullptr;
  copy->onTouchBegan = onTouchBegan;
  copy->onTouchMoved = onTouchMoved;
  copy->onTouchEnded = onTouchEnded;
  copy->onTouchCancelled = onTouchCancelled;
  copy->onClaimEndedUnheard = onClaimEndedUnheard;
  // Claims are not copied; the clone starts with an empty list from create.
  copy->_needSwallow = _needSwallow;
  return copy;
}

void EventListenerTouchOneByOne::claim(Touch* touch) {
  // The duplicate check keeps each touch retained at most once per listener, so a single dropClaim
  // fully balances it. A null touch is ignored.
  if (!touch || hasClaimed(touch)) return;
  touch->retain();
  _claimedTouches.push_back(touch);
}

bool EventListenerTouchOneByOne::hasClaimed(Touch* touch) const {
  return std::find(_claimedTouches.begin(), _claimedTouches.end(), touch) != _claimedTouches.end();
}

bool EventListenerTouchOneByOne::dropClaim(Touch* touch) {
  auto it = std::find(_claimedTouches.begin(), _claimedTouches.end(), touch);
  // A touch that was never claimed or was already dropped gives false and releases nothing.
  if (it == _claimedTouches.end()) return false;
  // The touch is erased before its release, so the list never holds a touch whose reference has
  // gone.
  _claimedTouches.erase(it);
  touch->release();
  return true;
}

void EventListenerTouchOneByOne::dropAllClaims() {
  // Emptied before the releases: a touch's release runs no code of ours, but
  // the list is never walked while references go.
  std::vector<Touch*> claims;
  claims.swap(_claimedTouches);
  for (Touch* touch : claims) touch->release();
}

}  // namespace vane
