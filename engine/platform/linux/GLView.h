#pragma once
// The engine's GL view on Linux: the GL view base over a VNEAGLView, which
// it keeps alive until the view ends. The director retains it.
#include <string>

#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"

namespace vane {

class VNEAGLView;

class GLView : public GLViewProtocol, public Ref {
 public:
  // Autoreleased; screen and design size are the view's pixel size.
  static GLView* createWithEAGLView(VNEAGLView* eaglView);
  // A full-screen view of its own (RGB565, depth 24 + stencil 8); the name
  // is not used.
  static GLView* create(const std::string& viewName);

  void end() override;
  bool isOpenGLReady() override;
  void swapBuffers() override;
  void setIMEKeyboardState(bool open) override;
  // Hands the touches gathered since the last frame (and the touch
  // script's for this frame) to the touch calls of the view base.
  void pollInputEvents() override;

  float getContentScaleFactor() const;
  VNEAGLView* getEAGLView() const { return _eaglview; }
  // The view of the director's GL view, null without either.
  static VNEAGLView* directorEAGLView();
  // Makes the view's context current for the next frame.
  bool makeCurrent() override;
  unsigned contextShareGroup() const override;
  unsigned contextSerial() const override;

  // The main screen's size in pixels.
  static Rect mainScreenBounds();

 protected:
  GLView() = default;
  ~GLView() override;
  bool initWithEAGLView(VNEAGLView* eaglView);
  bool initWithRect(const std::string& viewName, const Rect& rect);
  bool initWithFullScreen(const std::string& viewName);
  // Forgets the EAGL view, then lets go of it.
  void releaseEAGLView();

  VNEAGLView* _eaglview = nullptr;
};

}  // namespace vane
