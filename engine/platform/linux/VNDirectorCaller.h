#pragma once
// Turns display refreshes into engine frames: a display link on the main
// run loop whose every tick makes the GL view's context current and runs
// the director's main loop.
#include <memory>

namespace vane {

namespace host {
class DisplayLink;
class RunLoop;
}  // namespace host

class VNDirectorCaller {
 public:
  static VNDirectorCaller* sharedDirectorCaller();
  // Stops and deletes the shared driver (also from inside its own tick).
  static void destroy();
  // The run loop new links are scheduled on (the main one unless set).
  static void setRunLoop(host::RunLoop* loop);
  static host::RunLoop* getRunLoop();

  // Replaces any running link with a new one at the current interval.
  void startMainLoop();
  void stopMainLoop();
  // Refreshes per tick = (int)(seconds x 60), at least 1; restarts the link.
  void setAnimationInterval(double seconds);
  int getInterval() const { return _interval; }
  void setInterval(int interval) { _interval = interval; }
  bool isRunning() const { return _displayLink != nullptr; }

  // One tick of the link.
  void doCaller();

 private:
  VNDirectorCaller() = default;
  ~VNDirectorCaller();

  std::unique_ptr<host::DisplayLink> _displayLink;
  int _interval = 1;
  bool _inCall = false;
  bool _destroyRequested = false;
};

}  // namespace vane
