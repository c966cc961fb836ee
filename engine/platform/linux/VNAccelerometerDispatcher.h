#pragma once
// Turns accelerometer samples into acceleration events through the
// director's dispatcher, with the axes as the interface's orientation sees
// them. Switched on, it reads the first industrial-I/O accelerometer
// (host::IioAccelerometer) from the main run loop at the interval set; with
// none it says so once and no sample comes. A sample that cannot be read
// (see IioAccelerometer::read) is skipped, said once for each fault until
// another fault or a sample comes. Samples handed to accelerometer() are
// dispatched all the same.
#include <functional>
#include <string>

#include "engine/foundation/EventAcceleration.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/IioAccelerometer.h"
#include "engine/platform/linux/InterfaceOrientation.h"

namespace vane {

namespace host {
class RunLoop;
}  // namespace host

class VNAccelerometerDispatcher {
 public:
  // Seconds between samples until an interval is set.
  static constexpr float kDefaultInterval = 0.1f;

  // The shared instance (created on first use, never destroyed).
  static VNAccelerometerDispatcher* sharedAccelerometerDispatcher();

  // Whether there is a device to read now.
  static bool isAvailable();

  // On looks for a device (again, unless one is being read) and starts
  // reading it; off stops the reading.
  void setAccelerometerEnabled(bool enabled);
  // Seconds between samples; 0 or less (or not a number) reads at every
  // refresh of the run loop, which is as often as it can be read.
  void setAccelerometerInterval(float seconds);
  bool isEnabled() const { return _enabled; }
  float interval() const { return _interval; }
  // Whether a device is being read (on, found, and not gone since).
  bool isReading() const { return _link.isScheduled(); }
  const std::string& device() const { return _device.device(); }

  // The run loop the reading is done on and whose clock stamps the samples:
  // the main one unless set (null puts it back).
  void setRunLoop(host::RunLoop* loop);
  // Where the orientation of the samples read comes from: the status bar's
  // unless set (an empty function puts it back).
  void setOrientationSource(std::function<InterfaceOrientation()> source) { _orientation = std::move(source); }

  // One sample in device axes: copied, turned to the orientation and sent
  // to the listeners of acceleration events.
  void accelerometer(const Acceleration& sample, InterfaceOrientation orientation);
  // The axes of a sample as `orientation` sees them; an unknown orientation
  // counts as portrait.
  static void remap(Acceleration* sample, InterfaceOrientation orientation);
  const Acceleration& latest() const { return _acceleration; }

 private:
  VNAccelerometerDispatcher();
  host::RunLoop* runLoop() const;
  void startReading();
  // One refresh of the run loop: a sample when one is due.
  void poll();

  Acceleration _acceleration;
  bool _enabled = false;
  float _interval = kDefaultInterval;
  bool _toldUnavailable = false;
  std::string _toldSkipCause;  // the fault of the skipped samples last told
  double _due = 0;  // run-loop clock time of the next sample
  host::RunLoop* _loop = nullptr;
  LivenessToken::Watch _loopAlive;  // expires when the loop set goes
  host::IioAccelerometer _device;
  host::DisplayLink _link;
  std::function<InterfaceOrientation()> _orientation;
};

}  // namespace vane
