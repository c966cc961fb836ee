/*
 * Declares the accelerometer listener. Its public onAccelerationEvent receives each sample
 * together with its event. The listener routes by LISTENER_ID and counts as available only while
 * that callback is set.
 */
#pragma once
// Accelerometer samples.
#include <functional>

#include "engine/foundation/EventAcceleration.h"
#include "engine/foundation/EventListener.h"

namespace vane {

class EventListenerAcceleration : public EventListener {
 public:
  static const std::string LISTENER_ID;

  using AccelerationCallback = std::function<void(Acceleration*, Event*)>;

  // Autoreleased. Without a callback the listener is not available.
  static EventListenerAcceleration* create(const AccelerationCallback& callback);

  bool checkAvailable() override;
  EventListenerAcceleration* clone() override;

  AccelerationCallback onAccelerationEvent;

 protected:
  EventListenerAcceleration() = default;
  bool init(const AccelerationCallback& callback);
};

}  // namespace vane
