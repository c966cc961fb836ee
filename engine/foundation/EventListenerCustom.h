#pragma once
// Listens to the custom events of one name.
#include <functional>
#include <string>

#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventListener.h"

namespace vane {

class EventListenerCustom : public EventListener {
 public:
  // Autoreleased; null when the callback is empty.
  static EventListenerCustom* create(const std::string& eventName,
                                     const std::function<void(EventCustom*)>& callback) {
    auto* listener = new EventListenerCustom();
    if (listener->init(eventName, callback)) {
      listener->autorelease();
      return listener;
    }
    delete listener;
    return nullptr;
  }

  bool checkAvailable() override { return static_cast<bool>(_onCustomEvent); }

 protected:
  bool init(const std::string& eventName, const std::function<void(EventCustom*)>& callback) {
    if (!callback) return false;
    _onCustomEvent = callback;
    return EventListener::init(Type::CUSTOM, eventName, [this](Event* event) {
      if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
    });
  }

  std::function<void(EventCustom*)> _onCustomEvent;
};

}  // namespace vane
