#pragma once
// Something shown over the scene in the EAGL view, in the view's own
// drawing (a desktop has no compositor of views): the view calls it once
// per presented frame, after the scene is drawn and before the frame goes
// to the screen, with the view's context current.
namespace vane {

class VNEAGLView;

class VNEAGLViewOverlay {
 public:
  virtual ~VNEAGLViewOverlay() = default;
  // `view` is the view presenting; its framebuffer may be drawn to only
  // while view->isSurfaceComplete().
  virtual void drawOverlay(VNEAGLView* view) = 0;
};

}  // namespace vane
