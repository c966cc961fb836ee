#pragma once
// The main thread's loop: once per display refresh (60 Hz) it takes the
// window's events and refreshes every scheduled display link, until asked to
// quit. It also ends the program after a frame limit (DOTVANE_FRAMES).
// The application's active state goes out through the default notification
// centre: will-resign-active when the window loses focus or before it goes
// to the background, did-become-active on the way back, will-terminate
// whenever run returns.
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/GLSurface.h"

namespace vane {
namespace host {

class DisplayLink;

class RunLoop {
 public:
  // The process's main loop (created on first use, never destroyed).
  static RunLoop* main();

  explicit RunLoop(Clock* clock = Clock::real());
  // Detaches the display links still on it: they never fire again. Its
  // owner ends it after run returns; deleted from inside its own refresh
  // anyway, the refresh stops there and run returns 0, saying so in one line
  // (deleted by a function dropped at the end or by a will-terminate
  // observer, run returns without touching it again).
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Where the loop finds the surface whose window events it takes and whose
  // frame limit ends it. It asks again before every use: a callback of the
  // same turn may have given the director another view (or ended it) and
  // freed the surface before. Answers null for none; no source, none.
  using SurfaceSource = std::function<GLSurface*()>;
  void setSurfaceSource(SurfaceSource source) { _surfaceSource = std::move(source); }
  // Called as a copy: a source may replace or clear itself.
  GLSurface* getSurface() const { return callAsCopy(_surfaceSource); }
  // Expires when the loop goes: for whoever keeps a pointer to a loop it
  // does not own.
  LivenessToken::Watch liveness() const { return _liveness.watch(); }
  // The clock that paces the loop (the real one unless given).
  Clock* getClock() const { return _clock; }

  static constexpr const char* kWillResignActiveNotification = "ApplicationWillResignActive";
  static constexpr const char* kDidBecomeActiveNotification = "ApplicationDidBecomeActive";
  static constexpr const char* kWillTerminateNotification = "ApplicationWillTerminate";

  // Life-cycle steps the window triggers: minimise -> background, restore ->
  // foreground, close -> background (unless already there), then quit(0).
  // Reaching the surface's frame limit and a termination signal end the run
  // the way closing the window does.
  std::function<void()> onEnterBackground;
  std::function<void()> onEnterForeground;

  // Runs until quit; returns the exit code given to quit. A quit asked
  // before the run ends it at once; the next run starts afresh, in sight
  // and active. Paced by the
  // clock when it is the real one; a hand-driven clock runs flat out.
  // Called from inside its own run or refresh it is refused with one line
  // and returns 1.
  int run();
  // One display refresh: window events, then every scheduled link. A
  // callback may call it again (a loading screen keeping the window alive):
  // the nested refresh runs in full.
  void runOnce();
  void quit(int exitCode = 0);
  // Runs `function` at the start of the next refresh, once what runs now
  // has returned (a delay of 0). Functions queued by one of these wait for
  // the refresh after; what is still queued when run returns is dropped.
  void performOnNextTurn(std::function<void()> function);
  size_t pendingCount() const { return _pending.size(); }
  // SIGTERM, SIGINT and SIGHUP, once caught, only note the request; the next refresh
  // of whichever loop runs then closes as the window would, saying so in one
  // line. A signal the process was started ignoring (nohup) stays ignored.
  // Off puts back what each signal did before it was first caught.
  static void catchTerminationSignals(bool on);
  static bool terminationRequested();
  bool isQuitting() const { return _quit; }
  // Whether a run or a refresh is under way (a quit asked now ends this
  // run, not the next one).
  bool isTurning() const { return _turning > 0; }
  bool isInBackground() const { return _inBackground; }

  size_t getDisplayLinkCount() const { return _links.size(); }
  unsigned long long getRefreshCount() const { return _refreshes; }

 private:
  friend class DisplayLink;
  void addDisplayLink(DisplayLink* link);
  void removeDisplayLink(DisplayLink* link);
  void handle(WindowEvent event);
  void resignActive();
  void becomeActive();

  Clock* _clock;
  SurfaceSource _surfaceSource;
  LivenessToken _liveness;
  std::vector<DisplayLink*> _links;
  std::vector<std::function<void()>> _pending;
  bool _quit = false;
  int _turning = 0;  // runs and refreshes under way
  bool _inBackground = false;
  bool _active = true;
  int _exitCode = 0;
  unsigned long long _refreshes = 0;
  // Every surface's frames when the run began: the frame limit counts the
  // run's frames, also when it switched views.
  unsigned long long _framesAtStart = GLSurface::framesPresentedByAll();
};

}  // namespace host
}  // namespace vane
