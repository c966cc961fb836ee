// The frame loop under the scene's callbacks: the director given another
// view (from a timer, a touch, onEnter/onExit or a queued turn function), its
// main loop asked for again from inside a frame, the run loop's refresh run
// from a callback (the director's driver ticking, nested or not), the driver
// destroyed, restarted or given a new interval from inside its own tick.
// After each top-level call: the loop sees the director's view of the moment,
// the driver's link is on the fuzzer's loop or nowhere, and a view let go of
// is held by nobody but the fuzzer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "SceneInterpreter.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {
namespace fuzzscene {

namespace {

host::FixedStepClock& loopClock() {
  static auto* clock = new host::FixedStepClock(0, 1.0 / 60);
  return *clock;
}

// The fuzzer's own run loop (the driver's links go there), asking for the
// director's view of the moment as the application's does.
host::RunLoop& fuzzLoop() {
  static host::RunLoop* loop = [] {
    auto* made = new host::RunLoop(&loopClock());
    made->setSurfaceSource([]() -> host::GLSurface* {
      Director* director = Director::peekInstance();
      GLView* view = director ? director->getOpenGLView() : nullptr;
      VNEAGLView* eagl = view ? view->getEAGLView() : nullptr;
      return eagl ? eagl->surface() : nullptr;
    });
    VNDirectorCaller::setRunLoop(made);
    return made;
  }();
  return *loop;
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_scene: loop books broken: %s\n", what);
  std::abort();
}

}  // namespace

void Interpreter::loopCall(uint8_t a, uint8_t b, uint8_t c, Body& body) {
  host::RunLoop& loop = fuzzLoop();
  switch (a % 7) {
    case 0: {  // another view, the one before let go of once the call is done
      // A view beyond the pool costs a context and every program compiled
      // for it: one per input reaches that path, more only slow the search.
      if (_spareViews.empty() && _viewsMade >= 1) break;
      GLView* next = nextView();
      _retiredViews.push_back(_view);
      _view = next;
      _viewEmpty = false;
      _director->setOpenGLView(next);
      break;
    }
    case 1:  // the main loop again (refused inside a frame)
      _director->mainLoop();
      break;
    case 2:  // a refresh of the run loop: the driver's tick, maybe nested
      loopClock().advance(1.0 / 60);
      _clock.advance(1.0 / 60);
      loop.runOnce();
      break;
    case 3:  // a function for the next refresh, with a body of its own
      loop.performOnNextTurn(callback(nullptr, body()));
      if (b & 1) {
        _clock.advance(1.0 / 60);
        loop.runOnce();
      }
      break;
    case 4:  // the driver: started, stopped or destroyed, maybe from its own tick
      switch (b % 3) {
        case 0:
          VNDirectorCaller::sharedDirectorCaller()->startMainLoop();
          break;
        case 1:
          VNDirectorCaller::sharedDirectorCaller()->stopMainLoop();
          break;
        default:
          VNDirectorCaller::destroy();
          break;
      }
      break;
    case 5:  // a new interval replaces the driver's link
      VNDirectorCaller::sharedDirectorCaller()->setAnimationInterval((c % 4) / 60.0);
      break;
    default:  // the driver's tick itself, from wherever the call is made
      if (c & 1) VNDirectorCaller::sharedDirectorCaller()->doCaller();
      break;
  }
}

void Interpreter::checkLoopBooks() {
  // What the fuzzer let go of is nobody else's. A view made since the pool
  // was last emptied (no frame drains it while the animation is stopped) is
  // also the pool's.
  for (GLView* old : _retiredViews) {
    if (old == _view) continue;
    const unsigned pooled = ReleasePoolStack::getInstance()->isObjectInPools(old) ? 1 : 0;
    if (old->getReferenceCount() != 1 + pooled) broken("a view let go of is still held");
  }
  for (GLView* old : _retiredViews) {
    if (old != _view) returnView(old);
  }
  _retiredViews.clear();
  if (_director->getOpenGLView() != _view) broken("the director shows another view than the one given");
  host::RunLoop& loop = fuzzLoop();
  if (loop.getSurface() != _view->getEAGLView()->surface()) broken("the loop sees another surface than the view's");
  if (loop.getDisplayLinkCount() > 1) broken("more than one link on the loop");
  if (VNDirectorCaller::getRunLoop() != &loop) broken("the driver's loop changed");
  // A quit asked meanwhile (none should be: the director lives) is taken.
  if (loop.isQuitting()) broken("the loop was asked to end while the director lives");
}

// A spare view of the pool, or a new one once they are all in use (the
// fuzzer holds one reference on what it returns).
GLView* Interpreter::nextView() {
  if (!_spareViews.empty()) {
    GLView* spare = _spareViews.back();
    _spareViews.pop_back();
    return spare;
  }
  ++_viewsMade;
  host::SurfaceSettings settings;
  settings.backend = host::VideoBackend::Headless;
  VNEAGLView::setSurfaceSettings(settings);
  VNEAGLView* eagl =
      VNEAGLView::viewWithFrame(Rect(0, 0, kWindow, kWindow), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  if (!eagl) broken("a view could not be made");
  GLView* made = GLView::createWithEAGLView(eagl);
  made->retain();
  return made;
}

// A view switched away from: back to the spares as a new one would be made
// (its full size), or let go of when it is not one of the pool's.
void Interpreter::returnView(GLView* view) {
  if (std::find(_ownViews.begin(), _ownViews.end(), view) == _ownViews.end()) {
    view->release();
    return;
  }
  VNEAGLView* eagl = view->getEAGLView();
  if (eagl->getWidth() != kWindow || eagl->getHeight() != kWindow) {
    eagl->setFrame(Rect(0, 0, kWindow, kWindow));
    eagl->layoutSubviews();
    _view->makeCurrent();
  }
  _spareViews.push_back(view);
}

void Interpreter::tearDownLoop() {
  // The next input starts on a view of the pool: the GL objects counted at
  // its end are those of the same views.
  if (std::find(_ownViews.begin(), _ownViews.end(), _view) == _ownViews.end()) {
    _retiredViews.push_back(_view);
    _view = nextView();
    _viewEmpty = false;
    _director->setOpenGLView(_view);
  }
  // The next input starts with no driver and nothing queued.
  VNDirectorCaller::destroy();
  host::RunLoop& loop = fuzzLoop();
  loop.quit(0);
  loop.run();  // drops what is still queued
  checkLoopBooks();
}

}  // namespace fuzzscene
}  // namespace vane
