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
  // Stops and deletes the shared driver; from inside its own tick (also a
  // nested one) it is deleted when the outermost tick returns.
  static void destroy();
  // The director is going (its view ends): the driver is destroyed and the
  // run loop its link was on ends, whoever asked for the end and from where
  // (a loop that is not turning is left as it is: its next run starts afresh).
  static void endWithDirector();
  // The run loop new links are scheduled on (the main one unless set, or
  // once the loop set has gone).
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

  // One tick of the link: the director's main loop. A tick from inside a
  // tick (a callback running the loop's refresh itself) draws nothing: the
  // frame under way has not ended. A tick that ends the director (or finds
  // it ended) stops the link and ends the run loop it is on.
  void doCaller();

 private:
  VNDirectorCaller() = default;
  ~VNDirectorCaller();
  // The director has ended: the link stops and its loop ends.
  void endRun();

  std::unique_ptr<host::DisplayLink> _displayLink;
  int _interval = 1;
  int _callDepth = 0;  // ticks under way, nested ones included
  bool _destroyRequested = false;
};

}  // namespace vane
