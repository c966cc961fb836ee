/*
 * Builds accelerometer listeners. create makes one and autoreleases it. init installs a base
 * callback that casts each event to EventAcceleration and passes its sample to
 * onAccelerationEvent. clone builds a fresh listener from the same handler.
 */
#include "engine/foundation/EventListenerAcceleration.h"

#include "engine/foundation/CallAsCopy.h"

namespace vane {

const std::string EventListenerAcceleration::LISTENER_ID = "__vn_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(const AccelerationCallback& callback) {
  auto* listener = new EventListenerAcceleration();
  if (listener->init(callback)) {
    listener->autorelease();
    return listener;
  }
  // The listener is not yet autoreleased when init fails, so it is deleted directly.
  delete listener;
  return nullptr;
}

bool EventListenerAcceleration::init(const AccelerationCallback& callback) {
  // The base callback is a fixed wrapper, so the base availability check would always pass;
  // checkAvailable looks at onAccelerationEvent instead.
  if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, [this](Event* event) {
        auto* acc = static_cast<EventAcceleration*>(event);
        // A handler may replace itself.
        callAsCopy(onAccelerationEvent, acc->getAcceleration(), event);
      })) {
    return false;
  }
  // The wrapper reads this member on every call, so reassigning it after create also takes effect.
  onAccelerationEvent = callback;
  return true;
}

// An empty callback could never be called; such a listener is refused.
bool EventListenerAcceleration::checkAvailable() { return static_cast<bool>(onAccelerationEvent); }

EventListenerAcceleration* EventListenerAcceleration::clone() { return create(onAccelerationEvent); }

}  // namespace vane
