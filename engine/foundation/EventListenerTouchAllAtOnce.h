#pragma once
// Sees all touches of a phase at once: those no swallowing one-by-one
// listener took.
#include <functional>
#include <vector>

#include "engine/foundation/EventListener.h"

namespace vane {

class Touch;

class EventListenerTouchAllAtOnce : public EventListener {
 public:
  static const std::string LISTENER_ID;

  using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

  // Autoreleased, with no callbacks; assign at least one before adding it.
  static EventListenerTouchAllAtOnce* create();

  bool checkAvailable() override;
  EventListenerTouchAllAtOnce* clone() override;

  TouchesCallback onTouchesBegan;
  TouchesCallback onTouchesMoved;
  TouchesCallback onTouchesEnded;
  TouchesCallback onTouchesCancelled;

 protected:
  EventListenerTouchAllAtOnce() = default;
  bool init();
};

}  // namespace vane
