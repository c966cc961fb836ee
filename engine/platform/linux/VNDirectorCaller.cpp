#include "engine/platform/linux/VNDirectorCaller.h"

#include <vector>

#include "engine/foundation/Director.h"
#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"

namespace vane {

namespace {
VNDirectorCaller* s_sharedDirectorCaller = nullptr;
host::RunLoop* s_runLoop = nullptr;
LivenessToken::Watch s_runLoopAlive;  // expires when the loop set goes
// Links replaced while one of them is running: the running one must outlive
// its own callback, so they are dropped at the next safe point.
std::vector<std::unique_ptr<host::DisplayLink>>& retiredLinks() {
  static auto* links = new std::vector<std::unique_ptr<host::DisplayLink>>();
  return *links;
}
bool s_anyCallRunning = false;

void dropRetiredLinks() {
  if (!s_anyCallRunning) retiredLinks().clear();
}
}  // namespace

VNDirectorCaller* VNDirectorCaller::sharedDirectorCaller() {
  if (!s_sharedDirectorCaller) s_sharedDirectorCaller = new VNDirectorCaller();
  return s_sharedDirectorCaller;
}

void VNDirectorCaller::destroy() {
  VNDirectorCaller* caller = s_sharedDirectorCaller;
  if (!caller) return;
  caller->stopMainLoop();
  s_sharedDirectorCaller = nullptr;
  if (caller->_callDepth > 0) {
    caller->_destroyRequested = true;  // deleted when its tick returns
  } else {
    delete caller;
  }
}

void VNDirectorCaller::endWithDirector() {
  VNDirectorCaller* caller = s_sharedDirectorCaller;
  host::RunLoop* loop = caller && caller->_displayLink ? caller->_displayLink->runLoop() : nullptr;
  destroy();
  // Only a loop that is turning: an end between two runs (a purge by hand)
  // must not end the next run before it draws.
  if (loop && loop->isTurning()) loop->quit(0);
}

void VNDirectorCaller::setRunLoop(host::RunLoop* loop) {
  s_runLoop = loop;
  s_runLoopAlive = loop ? loop->liveness() : LivenessToken::Watch();
}

host::RunLoop* VNDirectorCaller::getRunLoop() {
  if (s_runLoop && !s_runLoopAlive.alive()) s_runLoop = nullptr;  // the loop set has gone
  return s_runLoop ? s_runLoop : host::RunLoop::main();
}

VNDirectorCaller::~VNDirectorCaller() { stopMainLoop(); }

void VNDirectorCaller::startMainLoop() {
  stopMainLoop();
  dropRetiredLinks();
  _displayLink.reset(new host::DisplayLink([this] { doCaller(); }));
  _displayLink->setFrameInterval(_interval);
  _displayLink->addToRunLoop(getRunLoop());
}

void VNDirectorCaller::stopMainLoop() {
  if (!_displayLink) return;
  _displayLink->invalidate();
  retiredLinks().push_back(std::move(_displayLink));
  dropRetiredLinks();
}

void VNDirectorCaller::setAnimationInterval(double seconds) {
  // Intervals below one refresh still tick every refresh rather than never.
  _interval = host::DisplayLink::frameIntervalFor(seconds);
  startMainLoop();
}

void VNDirectorCaller::doCaller() {
  // The frame under way ends first; its tick goes on after this returns.
  if (_callDepth > 0) return;
  ++_callDepth;
  const bool outer = !s_anyCallRunning;
  dropRetiredLinks();  // none of them is running now
  s_anyCallRunning = true;
  // Never makes a director: after an end there is none to drive.
  if (Director* director = Director::peekInstance()) {
    if (GLView* view = director->getOpenGLView()) view->makeCurrent();
    director->mainLoop();
    // The tick may have ended the director.
    if (Director::peekInstance() != director) endRun();
  } else {
    endRun();
  }
  // While the flag is up the running link, if retired, is kept.
  if (outer) s_anyCallRunning = false;
  --_callDepth;
  if (_destroyRequested) delete this;
}

void VNDirectorCaller::endRun() {
  host::RunLoop* loop = _displayLink ? _displayLink->runLoop() : nullptr;
  stopMainLoop();
  if (loop) loop->quit(0);
}

}  // namespace vane
