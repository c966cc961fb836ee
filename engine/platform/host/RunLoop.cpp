#include "engine/platform/host/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/platform/host/DisplayLink.h"
#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/NotificationCenter.h"

namespace vane {
namespace host {

namespace {

// The signal caught, written by the handler, read and cleared by the main
// thread; 0 for none.
volatile std::sig_atomic_t g_terminationRequested = 0;

void noteTermination(int signal) { g_terminationRequested = signal; }

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What each signal did before the loop first caught it, put back when
// catching ends. Main thread only.
struct Inherited {
  bool saved = false;
  struct sigaction actions[3];
};
Inherited& inherited() {
  static Inherited kept;
  return kept;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a termination signal";
  }
}

// A copy is called: the hook may replace itself.
void notify(const std::function<void()>& hook) { callAsCopy(hook); }

}  // namespace

void RunLoop::catchTerminationSignals(bool on) {
  Inherited& kept = inherited();
  if (on) {
    if (!kept.saved) {
      for (int i = 0; i < 3; ++i) sigaction(kTerminationSignals[i], nullptr, &kept.actions[i]);
      kept.saved = true;
    }
    struct sigaction action {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // Noting the request is all the handler does: what it interrupts goes on.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
      // A signal the starter set to be ignored stays ignored: started under
      // nohup, the game outlives its terminal.
      if (kept.actions[i].sa_handler == SIG_IGN) continue;
      // SIGHUP too: the terminal the game was started from was closed.
      sigaction(kTerminationSignals[i], &action, nullptr);
    }
    return;
  }
  if (kept.saved) {
    for (int i = 0; i < 3; ++i) sigaction(kTerminationSignals[i], &kept.actions[i], nullptr);
    kept.saved = false;
  }
  g_terminationRequested = 0;
}

bool RunLoop::terminationRequested() { return g_terminationRequested != 0; }

RunLoop* RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // lives as long as the process
  return loop;
}

RunLoop::RunLoop(Clock* clock) : _clock(clock ? clock : Clock::real()) {}

RunLoop::~RunLoop() {
  _liveness.end();  // a refresh under way stops where it next looks
  // A link outliving its loop must not reach back into it.
  for (DisplayLink* link : _links) link->_loop = nullptr;
  _links.clear();
}

void RunLoop::addDisplayLink(DisplayLink* link) {
  if (std::find(_links.begin(), _links.end(), link) == _links.end()) _links.push_back(link);
}

void RunLoop::removeDisplayLink(DisplayLink* link) {
  _links.erase(std::remove(_links.begin(), _links.end(), link), _links.end());
}

void RunLoop::quit(int exitCode) {
  if (_quit) return;  // the first reason to stop wins
  _quit = true;
  _exitCode = exitCode;
}

void RunLoop::performOnNextTurn(std::function<void()> function) {
  if (function) _pending.push_back(std::move(function));
}

void RunLoop::resignActive() {
  if (!_active) return;
  _active = false;
  NotificationCenter::defaultCenter()->post(kWillResignActiveNotification);
}

void RunLoop::becomeActive() {
  if (_active || _inBackground) return;
  _active = true;
  NotificationCenter::defaultCenter()->post(kDidBecomeActiveNotification);
}

void RunLoop::handle(WindowEvent event) {
  // Once the loop is ending, later events of the same refresh change nothing.
  if (_quit) return;
  // A life-cycle hook may delete the loop: nothing is written after it then.
  const LivenessToken::Watch watch = _liveness.watch();
  switch (event) {
    case WindowEvent::Minimized:
      if (_inBackground) return;
      resignActive();
      if (!watch.alive()) return;
      _inBackground = true;
      notify(onEnterBackground);
      break;
    case WindowEvent::Restored:
      if (!_inBackground) return;
      _inBackground = false;
      notify(onEnterForeground);
      // The foreground step may have ended the run (or sent it back).
      if (!watch.alive() || _quit) return;
      becomeActive();
      break;
    case WindowEvent::CloseRequested:
      if (!_inBackground) {
        resignActive();
        if (!watch.alive()) return;
        _inBackground = true;
        notify(onEnterBackground);
        if (!watch.alive()) return;
      }
      quit(0);
      break;
    case WindowEvent::FocusLost:
      resignActive();
      break;
    case WindowEvent::FocusGained:
      becomeActive();
      break;
  }
}

namespace {
// Counts a run or refresh for as long as it is under way; a loop deleted
// meanwhile is not written to.
struct Turning {
  Turning(int* depth, const LivenessToken::Watch& watch) : _depth(depth), _watch(watch) { ++*_depth; }
  ~Turning() {
    if (_watch.alive()) --*_depth;
  }
  int* _depth;
  const LivenessToken::Watch& _watch;
};
}  // namespace

void RunLoop::runOnce() {
  // Whatever this refresh calls may delete the loop (against its
  // destructor's note): the refresh stops where it finds it gone.
  const LivenessToken::Watch watch = _liveness.watch();
  const Turning turning(&_turning, watch);
  ++_refreshes;
  if (const int signal = g_terminationRequested) {
    g_terminationRequested = 0;
    if (!_quit) log("%s: the game closes as its window would, saving the round being played", signalName(signal));
    handle(WindowEvent::CloseRequested);
    if (!watch.alive()) return;
  }
  if (_quit) return;
  if (!_pending.empty()) {
    std::vector<std::function<void()>> due;
    due.swap(_pending);
    for (const std::function<void()>& function : due) {
      function();
      if (!watch.alive() || _quit) return;
    }
  }
  if (GLSurface* surface = getSurface()) {
    surface->pollEvents([this, &watch](WindowEvent e) {
      if (watch.alive()) handle(e);
    });
  }
  if (!watch.alive() || _quit) return;
  // A link's callback may add or remove links (a new animation interval
  // replaces the link); walk a copy and skip links removed meanwhile.
  const std::vector<DisplayLink*> links = _links;
  for (DisplayLink* link : links) {
    if (std::find(_links.begin(), _links.end(), link) == _links.end()) continue;
    link->refresh();
    if (!watch.alive() || _quit) return;
  }
  // Asked again: a link's callback may have switched or ended the view.
  // Only this run's frames count: a run after a run goes on in the same
  // view with the frames it showed before.
  GLSurface* surface = getSurface();
  if (surface && surface->frameLimitReachedBy(GLSurface::framesPresentedByAll() - _framesAtStart)) {
    handle(WindowEvent::CloseRequested);
  }
}

int RunLoop::run() {
  // From inside its own run or refresh it would turn under the refresh
  // and take the quit (and the will-terminate notice) of the run under way.
  if (_turning > 0) {
    log("run loop: run called from inside its own run or refresh; refused");
    return 1;
  }
  const LivenessToken::Watch watch = _liveness.watch();
  const Turning turning(&_turning, watch);
  // A run starts in sight, also after a run its close sent to the
  // background: its own close, minimise and restore take their steps again.
  _inBackground = false;
  _active = true;
  // A quit asked before the loop runs ends it at once.
  const bool paced = dynamic_cast<RealClock*>(_clock) != nullptr;
  _framesAtStart = GLSurface::framesPresentedByAll();
  const double period = 1.0 / DisplayLink::kRefreshRate;
  double next = _clock->now();
  while (!_quit) {
    runOnce();
    if (!watch.alive()) {
      log("run loop: deleted from inside its own refresh; its run ends there");
      return 0;
    }
    if (_quit || !paced) continue;
    next += period;
    const double now = _clock->now();
    if (next > now) {
      std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
    } else if (now - next > 0.25) {
      next = now;  // fell far behind (a stall); do not race to catch up
    }
  }
  // Dropped, each batch out of the queue before it is destroyed: a dropped
  // function's captures may queue another when they go, which is dropped too.
  // A dropped function's captures may also delete the loop.
  while (watch.alive() && !_pending.empty()) {
    std::vector<std::function<void()>> dropped;
    dropped.swap(_pending);
  }
  const int exitCode = watch.alive() ? _exitCode : 0;
  // Every way out of the loop: the window closed, the frame limit, a
  // termination signal, a quit from the game.
  NotificationCenter::defaultCenter()->post(kWillTerminateNotification);
  // An observer may have deleted the loop; otherwise the next run starts
  // afresh (a quit asked by an observer included).
  if (!watch.alive()) return exitCode;
  _quit = false;
  _exitCode = 0;
  return exitCode;
}

}  // namespace host
}  // namespace vane
