#pragma once
// An event with a name, dispatched to the listeners registered for that name.
#include <string>

#include "engine/foundation/Event.h"

namespace vane {

class EventCustom : public Event {
 public:
  explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

  void setUserData(void* data) { _userData = data; }
  void* getUserData() const { return _userData; }
  const std::string& getEventName() const { return _eventName; }

 protected:
  void* _userData = nullptr;
  std::string _eventName;
};

}  // namespace vane
