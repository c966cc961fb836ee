#include "engine/platform/linux/GLView.h"

#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

Rect GLView::mainScreenBounds() { return Rect(0, 0, 540, 960); }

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

float GLView::getContentScaleFactor() const { return _eaglview ? _eaglview->getContentScaleFactor() : 1.0f; }

bool GLView::makeCurrent() { return _eaglview && _eaglview->makeCurrent(); }

}  // namespace vane
