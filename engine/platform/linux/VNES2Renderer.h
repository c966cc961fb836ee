#pragma once
// Creates the OpenGL ES 2.0 context and the framebuffer the engine draws
// into, over the host's GL surface (a window or a headless framebuffer),
// and presents finished frames.
#include <memory>
#include <string>

#include "engine/foundation/Size.h"
#include "engine/platform/host/GLSurface.h"

namespace vane {

class VNES2Renderer {
 public:
  // Null with a message in `error` when no context or framebuffer can be
  // made; the message is one of the engine's set-up failures where it
  // applies ("Can't create default frame buffer", ...).
  static std::unique_ptr<VNES2Renderer> create(const host::SurfaceSettings& settings, unsigned depthFormat,
                                               unsigned pixelFormat, int width, int height, std::string* error);
  ~VNES2Renderer();
  VNES2Renderer(const VNES2Renderer&) = delete;
  VNES2Renderer& operator=(const VNES2Renderer&) = delete;

  // Reallocates the buffers at the layer's size; false when the framebuffer
  // is not complete afterwards.
  bool resizeFromLayer(int width, int height);
  Size backingSize() const { return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight)); }
  int backingWidth() const { return _backingWidth; }
  int backingHeight() const { return _backingHeight; }

  unsigned defaultFramebuffer() const { return _surface->framebuffer(); }
  unsigned depthFormat() const { return _depthFormat; }
  unsigned pixelFormat() const { return _pixelFormat; }
  host::GLSurface* context() const { return _surface.get(); }
  bool makeCurrent() { return _surface->makeCurrent(); }

  // Discards the depth buffer (it is not needed once the frame is done) and
  // presents the colour buffer.
  void present();
  std::string description() const;

 private:
  VNES2Renderer() = default;

  std::unique_ptr<host::GLSurface> _surface;
  int _backingWidth = 0;
  int _backingHeight = 0;
  unsigned _depthFormat = 0;
  unsigned _pixelFormat = 0;
};

}  // namespace vane
