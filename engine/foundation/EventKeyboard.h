#pragma once
// A key going down or up. Nothing on this platform produces one; the shape
// exists so that keyboard listeners can be written and routed.
#include "engine/foundation/Event.h"

namespace vane {

class EventKeyboard : public Event {
 public:
  enum class KeyCode { KEY_NONE = 0, KEY_BACK = 6 };

  EventKeyboard(KeyCode keyCode, bool isPressed) : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}
  KeyCode getKeyCode() const { return _keyCode; }
  bool isPressed() const { return _isPressed; }

 private:
  KeyCode _keyCode;
  bool _isPressed;
};

}  // namespace vane
