#pragma once
// Turns accelerometer samples into acceleration events through the
// director's dispatcher, with the axes as the interface's orientation sees
// them. A desktop has no motion sensor: switching it on says so once and no
// sample ever comes; samples handed to accelerometer() are dispatched all
// the same.
#include "engine/foundation/EventAcceleration.h"
#include "engine/platform/linux/InterfaceOrientation.h"

namespace vane {

class VNAccelerometerDispatcher {
 public:
  static VNAccelerometerDispatcher* sharedAccelerometerDispatcher();

  // Whether this machine has a sensor to read.
  static bool isAvailable() { return false; }

  void setAccelerometerEnabled(bool enabled);
  void setAccelerometerInterval(float seconds);
  bool isEnabled() const { return _enabled; }
  float interval() const { return _interval; }

  // One sample in device axes: copied, turned to the orientation and sent
  // to the listeners of acceleration events.
  void accelerometer(const Acceleration& sample, InterfaceOrientation orientation);
  // The axes of a sample as `orientation` sees them; an unknown orientation
  // counts as portrait.
  static void remap(Acceleration* sample, InterfaceOrientation orientation);
  const Acceleration& latest() const { return _acceleration; }

 private:
  VNAccelerometerDispatcher() = default;
  Acceleration _acceleration;
  bool _enabled = false;
  float _interval = 0;
  bool _toldUnavailable = false;
};

}  // namespace vane
