#include "engine/foundation/EventListener.h"

namespace vane {

bool EventListener::init(Type type, const std::string& listenerID, const std::function<void(Event*)>& callback) {
  _onEvent = callback;
  _type = type;
  _listenerID = listenerID;
  _isRegistered = false;
  _paused = true;
  _isEnabled = true;
  return true;
}

}  // namespace vane
