/*
 * Builds listeners that receive every touch of a phase at once. They get no base callback, so the
 * four touch handlers are public fields assigned after create. clone copies all four handlers.
 */
#include "engine/foundation/EventListenerTouchAllAtOnce.h"

namespace vane {

const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__vn_touch_all_at_once";

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
  auto* listener = new EventListenerTouchAllAtOnce();
  if (listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerTouchAllAtOnce::init() {
  // The null base callback would fail EventListener::checkAvailable, which is why checkAvailable
  // here tests the touch handlers instead.
  return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

bool EventListenerTouchAllAtOnce::checkAvailable() {
  // Any one of the four phase handlers is enough; with none, the listener is refused.
  return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
  EventListenerTouchAllAtOnce* copy = create();
  if (!copy) return nullptr;
  copy->onTouchesBegan = onTouchesBegan;
  copy->onTouchesMoved = onTouchesMoved;
  copy->onTouchesEnded = onTouchesEnded;
  copy->onTouchesCancelled = onTouchesCancelled;
  return copy;
}

}  // namespace vane
