#include "support/FrameDriver.h"

#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/rendering/GLProgramCache.h"
#include "engine/rendering/GLProgramStateCache.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/scene/Scene.h"

namespace vane {
namespace test {

FrameDriver::FrameDriver(float delta, int width, int height, host::VideoBackend backend)
    : _delta(delta), _clock(1000.0, delta) {
  // Each driver brings a context of its own: programs and cached GL state
  // made in another context (a test's shared context) must not carry over.
  // The director's purge drops them again when the driver goes.
  GLProgramStateCache::destroyInstance();
  GLProgramCache::destroyInstance();
  GLStateTracker::invalidate();
  host::SurfaceSettings settings;
  settings.backend = backend;
  VNEAGLView::setSurfaceSettings(settings);
  _director = Director::getInstance();
  _director->setClock(&_clock);
  VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                                              kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  _view = GLView::createWithEAGLView(eagl);
  _director->setOpenGLView(_view);
}

FrameDriver::~FrameDriver() {
  // The next main loop after end purges and destroys the director (unless
  // the test ended it already).
  if (Director::peekInstance() == _director) {
    _director->end();
    _director->mainLoop();
  }
  // What the test created autoreleased (the views among it) goes now, not
  // in the next test's first frame.
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
}

host::GLSurface* FrameDriver::surface() const {
  return _view && _view->getEAGLView() ? _view->getEAGLView()->surface() : nullptr;
}

void FrameDriver::tick() {
  _clock.advance(_delta);
  // The director's view of the moment: a test may have switched views.
  if (GLView* view = _director->getOpenGLView()) view->makeCurrent();
  // The run loop drains the event queue once per refresh, for the surface
  // shown; its window events stay for whoever asks.
  GLView* shown = _director->getOpenGLView();
  host::GLSurface* surface = shown && shown->getEAGLView() ? shown->getEAGLView()->surface() : nullptr;
  if (surface) {
    surface->pumpEvents();
  } else {
    host::EventSource::shared()->pump();
  }
  _director->mainLoop();
}

int FrameDriver::runFrames(int frames) {
  const unsigned start = _director->getTotalFrames();
  for (int i = 0; i < 2 * frames + 2 && _director->getTotalFrames() - start < static_cast<unsigned>(frames); ++i) {
    tick();
  }
  return static_cast<int>(_director->getTotalFrames() - start);
}

void FrameDriver::show(Scene* scene) {
  _director->runWithScene(scene);
  runFrames(1);
}

}  // namespace test
}  // namespace vane
