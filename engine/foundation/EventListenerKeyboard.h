#pragma once
// Keys pressed and released. Nothing on this platform sends key events, so
// these listeners stay idle; they can be registered all the same.
#include <functional>

#include "engine/foundation/EventKeyboard.h"
#include "engine/foundation/EventListener.h"

namespace vane {

class EventListenerKeyboard : public EventListener {
 public:
  static const std::string LISTENER_ID;

  using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

  static EventListenerKeyboard* create();

  // Available once either callback is set.
  bool checkAvailable() override;
  EventListenerKeyboard* clone() override;

  KeyCallback onKeyPressed;
  KeyCallback onKeyReleased;

 protected:
  EventListenerKeyboard() = default;
  bool init();
};

}  // namespace vane
