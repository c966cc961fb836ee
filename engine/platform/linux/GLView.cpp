#include "engine/platform/linux/GLView.h"

#include <vector>

#include "engine/foundation/Director.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/Screen.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

Rect GLView::mainScreenBounds() {
  return Rect(0, 0, static_cast<float>(host::Screen::width()), static_cast<float>(host::Screen::height()));
}

GLView* GLView::createWithEAGLView(VNEAGLView* eaglView) {
  auto* view = new GLView();
  if (view->initWithEAGLView(eaglView)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

GLView* GLView::create(const std::string& viewName) {
  auto* view = new GLView();
  if (view->initWithFullScreen(viewName)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool GLView::initWithEAGLView(VNEAGLView* eaglView) {
  if (!eaglView) return false;
  _eaglview = eaglView;
  _eaglview->retain();
  _screenSize = Size(static_cast<float>(_eaglview->getWidth()), static_cast<float>(_eaglview->getHeight()));
  _designResolutionSize = _screenSize;
  return true;
}

bool GLView::initWithRect(const std::string&, const Rect& rect) {
  VNEAGLView* view = VNEAGLView::viewWithFrame(rect, kEAGLColorFormatRGB565, kDepthFormat24Stencil8, false,
                                               nullptr, false, 0);
  return initWithEAGLView(view);
}

bool GLView::initWithFullScreen(const std::string& viewName) { return initWithRect(viewName, mainScreenBounds()); }

GLView::~GLView() { safeRelease(_eaglview); }

void GLView::end() {
  VNDirectorCaller::destroy();
  // The reference to the EAGL view is given up once, here or in the destructor.
  safeRelease(_eaglview);
  _eaglview = nullptr;
}

bool GLView::isOpenGLReady() { return _eaglview != nullptr && _eaglview->isSurfaceComplete(); }

void GLView::swapBuffers() {
  if (_eaglview) _eaglview->swapBuffers();
}

void GLView::setIMEKeyboardState(bool) {
  // No on-screen keyboard on this platform.
}

void GLView::pollInputEvents() {
  // The run loop has drained the event queue for this refresh already.
  host::EventSource* source = host::EventSource::shared();
  const std::vector<host::TouchBatch> batches = source->takeTouches(Director::getInstance()->getTotalFrames());
  std::vector<intptr_t> ids;
  std::vector<float> xs, ys;
  for (const host::TouchBatch& batch : batches) {
    ids.clear();
    xs.clear();
    ys.clear();
    for (const host::TouchPoint& point : batch.points) {
      ids.push_back(point.id);
      xs.push_back(point.x);
      ys.push_back(point.y);
    }
    const int count = static_cast<int>(ids.size());
    switch (batch.phase) {
      case host::TouchPhase::Down: handleTouchesBegin(count, ids.data(), xs.data(), ys.data()); break;
      case host::TouchPhase::Move: handleTouchesMove(count, ids.data(), xs.data(), ys.data()); break;
      case host::TouchPhase::Up: handleTouchesEnd(count, ids.data(), xs.data(), ys.data()); break;
      case host::TouchPhase::Cancel: handleTouchesCancel(count, ids.data(), xs.data(), ys.data()); break;
    }
  }
}

float GLView::getContentScaleFactor() const { return _eaglview ? _eaglview->getContentScaleFactor() : 1.0f; }

bool GLView::makeCurrent() { return _eaglview && _eaglview->makeCurrent(); }

}  // namespace vane
