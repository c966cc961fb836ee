#pragma once
// Creates the OpenGL ES 2.0 context and the framebuffer the engine draws
// into, over the host's GL surface (a window or a headless framebuffer),
// and presents finished frames. With multisampling the engine draws into a
// multisampled framebuffer of the renderer's own, resolved into the
// surface's at each present.
#include <memory>
#include <string>

#include "engine/foundation/Size.h"
#include "engine/platform/host/GLSurface.h"

namespace vane {

class VNES2Renderer {
 public:
  // Null with a message in `error` when no context or framebuffer can be
  // made; the message is one of the engine's set-up failures where it
  // applies ("Can't create default frame buffer", ...). A depth format of 0
  // gives no depth buffer, any other the packed 24-bit depth with 8-bit
  // stencil. Multisampling uses up to `requestedSamples` samples where the
  // driver offers it; where it does not, one log line says so and the
  // framebuffer is single-sampled.
  static std::unique_ptr<VNES2Renderer> create(const host::SurfaceSettings& settings, unsigned depthFormat,
                                               unsigned pixelFormat, bool multiSampling, unsigned requestedSamples,
                                               int width, int height, std::string* error);
  ~VNES2Renderer();
  VNES2Renderer(const VNES2Renderer&) = delete;
  VNES2Renderer& operator=(const VNES2Renderer&) = delete;

  // Reallocates the buffers at the layer's size; false when the framebuffer
  // is not complete afterwards.
  bool resizeFromLayer(int width, int height);
  // Whether the framebuffers drawing goes through are complete.
  bool isComplete() const;
  Size backingSize() const { return Size(static_cast<float>(_backingWidth), static_cast<float>(_backingHeight)); }
  int backingWidth() const { return _backingWidth; }
  int backingHeight() const { return _backingHeight; }

  unsigned defaultFramebuffer() const { return _surface->framebuffer(); }
  // The framebuffer drawing goes to: the multisampled one, else the default.
  unsigned drawFramebuffer() const { return _msaaFramebuffer ? _msaaFramebuffer : defaultFramebuffer(); }
  // Samples per pixel in use, 0 when single-sampled.
  int samples() const { return _samplesToUse; }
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
  // (Re)allocates the multisampled buffers at the backing size and binds
  // their framebuffer; false when it is not complete.
  bool resizeMultisampleBuffers();
  void deleteMultisampleBuffers();

  std::unique_ptr<host::GLSurface> _surface;
  unsigned _msaaFramebuffer = 0;
  unsigned _msaaColorBuffer = 0;
  unsigned _msaaColorFormat = 0;  // the surface's colour format (GL enum)
  unsigned _msaaDepthBuffer = 0;
  int _samplesToUse = 0;
  bool _msaaComplete = false;
  int _backingWidth = 0;
  int _backingHeight = 0;
  unsigned _depthFormat = 0;
  unsigned _pixelFormat = 0;
};

}  // namespace vane
