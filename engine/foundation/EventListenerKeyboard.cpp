/*
 * Builds keyboard listeners. One base callback chooses onKeyPressed or onKeyReleased from the
 * event's pressed state and passes the key code. clone copies both handlers onto a fresh listener.
 */
#include "engine/foundation/EventListenerKeyboard.h"

#include "engine/foundation/CallAsCopy.h"

namespace vane {

const std::string EventListenerKeyboard::LISTENER_ID = "__vn_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create() {
  auto* listener = new EventListenerKeyboard();
  if (listener->init()) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerKeyboard::init() {
  // The wrapper picks a handler afresh for every event, so handlers assigned after create are
  // used.
  return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
    auto* key = static_cast<EventKeyboard*>(event);
    // A handler may replace itself.
    callAsCopy(key->isPressed() ? onKeyPressed : onKeyReleased, key->getKeyCode(), event);
  });
}

// A listener with only one of the two handlers is still accepted.
bool EventListenerKeyboard::checkAvailable() { return onKeyPressed || onKeyReleased; }

EventListenerKeyboard* EventListenerKeyboard::clone() {
  EventListenerKeyboard* copy = create();
  // When create fails, the clone is null and no handler is copied.
  if (!copy) return nullptr;
  copy->onKeyPressed = onKeyPressed;
  copy->onKeyReleased = onKeyReleased;
  return copy;
}

}  // namespace vane
