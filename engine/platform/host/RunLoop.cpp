#include "engine/platform/host/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/NotificationCenter.h"

namespace vane {
namespace host {

namespace {

// Written by the signal handler, read and cleared by the main thread.
volatile std::sig_atomic_t g_terminationRequested = 0;

void noteTermination(int) { g_terminationRequested = 1; }

// A copy is called: the hook may replace itself.
void notify(const std::function<void()>& hook) {
  if (!hook) return;
  const std::function<void()> copy = hook;
  copy();
}

}  // namespace

void RunLoop::catchTerminationSignals(bool on) {
  struct sigaction action {};
  action.sa_handler = on ? noteTermination : SIG_DFL;
  sigemptyset(&action.sa_mask);
  // SIGHUP too: the terminal the game was started from was closed.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  if (!on) g_terminationRequested = 0;
}

bool RunLoop::terminationRequested() { return g_terminationRequested != 0; }

RunLoop* RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // lives as long as the process
  return loop;
}

RunLoop::RunLoop(Clock* clock) : _clock(clock ? clock : Clock::real()) {}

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
  switch (event) {
    case WindowEvent::Minimized:
      if (_inBackground) return;
      resignActive();
      _inBackground = true;
      notify(onEnterBackground);
      break;
    case WindowEvent::Restored:
      if (!_inBackground) return;
      _inBackground = false;
      notify(onEnterForeground);
      becomeActive();
      break;
    case WindowEvent::CloseRequested:
      if (!_inBackground) {
        resignActive();
        _inBackground = true;
        notify(onEnterBackground);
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

void RunLoop::runOnce() {
  ++_refreshes;
  if (g_terminationRequested) {
    g_terminationRequested = 0;
    handle(WindowEvent::CloseRequested);
  }
  if (_quit) return;
  if (!_pending.empty()) {
    std::vector<std::function<void()>> due;
    due.swap(_pending);
    for (const std::function<void()>& function : due) {
      function();
      if (_quit) return;
    }
  }
  if (_surface) _surface->pollEvents([this](WindowEvent e) { handle(e); });
  if (_quit) return;
  // A link's callback may add or remove links (a new animation interval
  // replaces the link); walk a copy and skip links removed meanwhile.
  const std::vector<DisplayLink*> links = _links;
  for (DisplayLink* link : links) {
    if (std::find(_links.begin(), _links.end(), link) == _links.end()) continue;
    link->refresh();
    if (_quit) return;
  }
  if (_surface && _surface->frameLimitReached()) handle(WindowEvent::CloseRequested);
}

int RunLoop::run() {
  _quit = false;
  const bool paced = dynamic_cast<RealClock*>(_clock) != nullptr;
  const double period = 1.0 / DisplayLink::kRefreshRate;
  double next = _clock->now();
  while (!_quit) {
    runOnce();
    if (_quit || !paced) continue;
    next += period;
    const double now = _clock->now();
    if (next > now) {
      std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
    } else if (now - next > 0.25) {
      next = now;  // fell far behind (a stall); do not race to catch up
    }
  }
  _pending.clear();
  // Every way out of the loop: the window closed, the frame limit, a
  // termination signal, a quit from the game.
  NotificationCenter::defaultCenter()->post(kWillTerminateNotification);
  return _exitCode;
}

}  // namespace host
}  // namespace vane
