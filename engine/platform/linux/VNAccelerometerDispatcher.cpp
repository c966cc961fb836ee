#include "engine/platform/linux/VNAccelerometerDispatcher.h"

#include <cmath>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/RunLoop.h"

namespace vane {

namespace {
// Clock steps that should land on a due time may fall just short of it.
constexpr double kSlack = 1e-6;
}  // namespace

VNAccelerometerDispatcher* VNAccelerometerDispatcher::sharedAccelerometerDispatcher() {
  // Never destroyed: its link may sit on a run loop that outlives statics.
  static VNAccelerometerDispatcher* dispatcher = new VNAccelerometerDispatcher();
  return dispatcher;
}

VNAccelerometerDispatcher::VNAccelerometerDispatcher() : _link([this] { poll(); }) {}

bool VNAccelerometerDispatcher::isAvailable() {
  return !host::IioAccelerometer::find(host::IioAccelerometer::defaultRoot()).empty();
}

// Asked on every use: the loop set may have gone (its link went with it).
host::RunLoop* VNAccelerometerDispatcher::runLoop() const {
  return _loop && _loopAlive.alive() ? _loop : host::RunLoop::main();
}

void VNAccelerometerDispatcher::setRunLoop(host::RunLoop* loop) {
  _loop = loop;
  _loopAlive = loop ? loop->liveness() : LivenessToken::Watch();
  if (!_link.isScheduled()) return;
  _link.addToRunLoop(runLoop());
  _due = runLoop()->getClock()->now();  // the new loop's clock: a sample at its next refresh
}

void VNAccelerometerDispatcher::setAccelerometerEnabled(bool enabled) {
  _enabled = enabled;
  if (!enabled) {
    _link.invalidate();
    _device.close();
    return;
  }
  if (!_link.isScheduled()) startReading();
}

void VNAccelerometerDispatcher::startReading() {
  std::string error;
  if (!_device.open(host::IioAccelerometer::defaultRoot(), &error)) {
    if (!_toldUnavailable) {
      _toldUnavailable = true;
      log("accelerometer: this device has none (%s); no acceleration events will come", error.c_str());
    }
    return;
  }
  _toldUnavailable = false;  // should it go away, that is worth a line again
  _toldSkipCause.clear();
  _due = runLoop()->getClock()->now();  // the first sample at the next refresh
  _link.addToRunLoop(runLoop());
}

void VNAccelerometerDispatcher::setAccelerometerInterval(float seconds) {
  const float interval = seconds > 0 ? seconds : 0;  // also catches NaN
  // A sample due on the old interval comes on the new one instead; after an
  // endless interval (never due) the new one counts from now.
  _due = std::isfinite(_due) ? _due + (interval - _interval) : runLoop()->getClock()->now() + interval;
  _interval = interval;
}

void VNAccelerometerDispatcher::poll() {
  const double now = runLoop()->getClock()->now();
  if (now < _due - kSlack) return;
  _due += _interval;
  if (_due <= now) _due = now + _interval;  // fell behind (a stall): no burst of samples

  host::AccelerationInG value;
  std::string detail;
  switch (_device.read(&value, &detail)) {
    case host::IioAccelerometer::Result::Gone:
      _link.invalidate();
      log("accelerometer: %s; no more acceleration events", detail.c_str());
      return;
    case host::IioAccelerometer::Result::Skipped:
      // Once for each fault, however many samples it costs, until another
      // fault or a sample comes.
      if (_device.skipCause() != _toldSkipCause) {
        _toldSkipCause = _device.skipCause();
        log("accelerometer: sample skipped: %s", detail.c_str());
      }
      return;
    case host::IioAccelerometer::Result::Sample:
      _toldSkipCause.clear();
      break;
  }
  Acceleration sample;
  sample.x = value.x;
  sample.y = value.y;
  sample.z = value.z;
  sample.timestamp = now;
  accelerometer(sample, _orientation ? callAsCopy(_orientation) : statusBarOrientation());
}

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
