#pragma once
// The window's content controller: it shows the EAGL view the engine draws
// into and answers the window's questions about turning and the status
// bar. The desktop window never turns; a rotation that is reported all the
// same passes the view's new pixel size to the application.
#include "engine/platform/linux/InterfaceOrientation.h"

namespace vane {
class VNEAGLView;
}  // namespace vane

class RootViewController {
 public:
  RootViewController() = default;
  // Gives up the view.
  ~RootViewController();
  RootViewController(const RootViewController&) = delete;
  RootViewController& operator=(const RootViewController&) = delete;

  // The view it shows, retained; null gives it up.
  void setView(vane::VNEAGLView* view);
  vane::VNEAGLView* view() const { return _view; }

  // Turning is allowed to the two landscape orientations only.
  bool shouldAutorotateToInterfaceOrientation(vane::InterfaceOrientation orientation) const;
  // Portrait and both landscape orientations, not upside down (26).
  unsigned supportedInterfaceOrientations() const;
  bool shouldAutorotate() const { return true; }
  bool prefersStatusBarHidden() const { return true; }
  // The orientation the interface shows now.
  vane::InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
  // When the director has a GL view, its EAGL view's pixel size goes to
  // the application's applicationScreenSizeChanged.
  void didRotateFromInterfaceOrientation(vane::InterfaceOrientation fromOrientation);

 private:
  vane::VNEAGLView* _view = nullptr;
};
