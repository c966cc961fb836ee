/*
 * Builds listeners for the custom events of one name. The name itself becomes the routing id. The
 * base callback casts each event to EventCustom and passes it to the stored handler, which clone
 * reuses together with the name.
 */
#include "engine/foundation/EventListenerCustom.h"

#include "engine/foundation/CallAsCopy.h"

namespace vane {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
  auto* listener = new EventListenerCustom();
  if (listener->init(eventName, callback)) {
    listener->autorelease();
    return listener;
  }
  delete listener;
  return nullptr;
}

bool EventListenerCustom::init(const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
  _onCustomEvent = callback;
  return EventListener::init(Type::CUSTOM, eventName, [this](Event* event) {
    // As for every listener kind: the handler must outlive its own call.
    callAsCopy(_onCustomEvent, static_cast<EventCustom*>(event));
  });
}

// The base callback is always the wrapper and so is always set; availability therefore depends on
// _onCustomEvent.
bool EventListenerCustom::checkAvailable() { return EventListener::checkAvailable() && _onCustomEvent; }

// The listener id is the event name, so passing it back creates the same subscription.
EventListenerCustom* EventListenerCustom::clone() { return create(_listenerID, _onCustomEvent); }

}  // namespace vane
