#pragma once
// The touches of one phase, as the GL view reports them in one call.
#include <vector>

#include "engine/foundation/Event.h"

namespace vane {

class Touch;

class EventTouch : public Event {
 public:
  // At most this many fingers are tracked at once.
  static constexpr int MAX_TOUCHES = 5;

  enum class EventCode { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };

  EventTouch() : Event(Type::TOUCH) { _touches.reserve(MAX_TOUCHES); }

  EventCode getEventCode() const { return _eventCode; }
  void setEventCode(EventCode code) { _eventCode = code; }
  // Not retained: the GL view keeps the touches alive while it dispatches.
  const std::vector<Touch*>& getTouches() const { return _touches; }
  void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }
  void addTouch(Touch* touch) { _touches.push_back(touch); }

 private:
  EventCode _eventCode = EventCode::BEGAN;
  std::vector<Touch*> _touches;
};

}  // namespace vane
