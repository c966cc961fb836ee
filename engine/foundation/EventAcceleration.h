#pragma once
// One accelerometer sample and the event that carries a copy of it.
#include "engine/foundation/Event.h"

namespace vane {

// In units of g as the device reports them; timestamp in seconds.
class Acceleration : public Ref {
 public:
  double x = 0;
  double y = 0;
  double z = 0;
  double timestamp = 0;
};

class EventAcceleration : public Event {
 public:
  explicit EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION) {
    _acc.x = acc.x;
    _acc.y = acc.y;
    _acc.z = acc.z;
    _acc.timestamp = acc.timestamp;
  }
  Acceleration* getAcceleration() { return &_acc; }

 private:
  Acceleration _acc;
};

}  // namespace vane
