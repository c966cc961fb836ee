#include "game/platform/RootViewController.h"

#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"

using vane::InterfaceOrientation;
using vane::interfaceOrientationMask;

RootViewController::~RootViewController() { setView(nullptr); }

void RootViewController::setView(vane::VNEAGLView* view) {
  if (view == _view) return;
  if (view) view->retain();
  // The new view is the root's before the old one is let go: the old view's
  // end tells its fields' owners, who may ask the root for its view.
  vane::VNEAGLView* old = _view;
  _view = view;
  if (old) old->release();
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
  return orientation == InterfaceOrientation::LandscapeRight || orientation == InterfaceOrientation::LandscapeLeft;
}

unsigned RootViewController::supportedInterfaceOrientations() const {
  return interfaceOrientationMask(InterfaceOrientation::Portrait) |
         interfaceOrientationMask(InterfaceOrientation::LandscapeLeft) |
         interfaceOrientationMask(InterfaceOrientation::LandscapeRight);
}

InterfaceOrientation RootViewController::preferredInterfaceOrientationForPresentation() const {
  return vane::statusBarOrientation();
}

void RootViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) {
  vane::VNEAGLView* eagl = vane::GLView::directorEAGLView();
  vane::Application* application = vane::Application::getInstance();
  if (!eagl || !application) return;
  application->applicationScreenSizeChanged(eagl->getWidth(), eagl->getHeight());
}
