#pragma once
// A link to the display's refresh: while it is added to a run loop, the run
// loop calls `refresh` once per display refresh (60 Hz) and the link fires
// its callback on every `frameInterval`-th refresh.
#include <functional>

namespace vane {
namespace host {

class RunLoop;

class DisplayLink {
 public:
  using Callback = std::function<void()>;
  static constexpr double kRefreshRate = 60.0;

  // Refreshes per tick for an animation interval: (int)(seconds x 60),
  // never below 1 (an interval of 0 would stall the link).
  static int frameIntervalFor(double seconds);

  explicit DisplayLink(Callback callback);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void setFrameInterval(int interval);  // clamped to >= 1
  int getFrameInterval() const { return _frameInterval; }

  // Schedules the link on a run loop; a link is on at most one loop.
  void addToRunLoop(RunLoop* loop);
  // Removes it from its run loop; it never fires again unless re-added.
  void invalidate();
  bool isScheduled() const { return _loop != nullptr; }
  RunLoop* runLoop() const { return _loop; }

  // One display refresh; returns whether the callback ran.
  bool refresh();

 private:
  friend class RunLoop;  // a loop going detaches its links
  Callback _callback;
  RunLoop* _loop = nullptr;
  int _frameInterval = 1;
  int _refreshes = 0;
};

}  // namespace host
}  // namespace vane
