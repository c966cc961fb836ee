#include "engine/platform/linux/VNAccelerometerDispatcher.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"

namespace vane {

VNAccelerometerDispatcher* VNAccelerometerDispatcher::sharedAccelerometerDispatcher() {
  static VNAccelerometerDispatcher dispatcher;
  return &dispatcher;
}

void VNAccelerometerDispatcher::setAccelerometerEnabled(bool enabled) {
  _enabled = enabled;
  if (enabled && !isAvailable() && !_toldUnavailable) {
    _toldUnavailable = true;
    log("accelerometer: this device has none; no acceleration events will come");
  }
}

void VNAccelerometerDispatcher::setAccelerometerInterval(float seconds) { _interval = seconds; }

void VNAccelerometerDispatcher::remap(Acceleration* sample, InterfaceOrientation orientation) {
  const double x0 = sample->x;
  const double y0 = sample->y;
  switch (orientation) {
    case InterfaceOrientation::LandscapeRight:
      sample->x = -y0;
      sample->y = x0;
      break;
    case InterfaceOrientation::LandscapeLeft:
      sample->x = y0;
      sample->y = -x0;
      break;
    case InterfaceOrientation::PortraitUpsideDown:  // half a turn
      sample->x = -x0;
      sample->y = -y0;
      break;
    default:  // portrait, and any orientation not known
      break;
  }
}

void VNAccelerometerDispatcher::accelerometer(const Acceleration& sample, InterfaceOrientation orientation) {
  _acceleration.x = sample.x;
  _acceleration.y = sample.y;
  _acceleration.z = sample.z;
  _acceleration.timestamp = sample.timestamp;
  remap(&_acceleration, orientation);
  Director* director = Director::peekInstance();
  if (!director || !director->getEventDispatcher()) return;
  EventAcceleration event(_acceleration);
  director->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace vane
