#include "engine/foundation/EventListenerTouchOneByOne.h"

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
  copy->_claimedTouches = _claimedTouches;
  copy->_needSwallow = _needSwallow;
  return copy;
}

}  // namespace vane
