#include "engine/platform/linux/VNES2Renderer.h"

#include <cstdio>

#include "engine/foundation/Log.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

namespace {
void checkGLError(const char* where, int line) {
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    std::printf("OpenGL error 0x%04X in %s %d\n", error, where, line);
  }
}
}  // namespace

std::unique_ptr<VNES2Renderer> VNES2Renderer::create(const host::SurfaceSettings& settings, unsigned depthFormat,
                                                     unsigned pixelFormat, int width, int height,
                                                     std::string* error) {
  std::unique_ptr<VNES2Renderer> renderer(new VNES2Renderer());
  renderer->_surface = host::GLSurface::create(settings, width, height, error);
  if (!renderer->_surface) return nullptr;
  renderer->_depthFormat = depthFormat;
  renderer->_pixelFormat = pixelFormat;
  renderer->_backingWidth = renderer->_surface->width();
  renderer->_backingHeight = renderer->_surface->height();
  checkGLError("VNES2Renderer::create", __LINE__);
  return renderer;
}

VNES2Renderer::~VNES2Renderer() {
  if (_surface) _surface->makeCurrent();
}

bool VNES2Renderer::resizeFromLayer(int width, int height) {
  std::string error;
  _surface->makeCurrent();
  const bool ok = _surface->resize(width, height, &error);
  _backingWidth = _surface->width();
  _backingHeight = _surface->height();
  checkGLError("VNES2Renderer::resizeFromLayer", __LINE__);
  if (!ok) log("Failed to make complete framebuffer object: %s", error.c_str());
  return ok && _surface->isComplete();
}

void VNES2Renderer::present() {
  if (_depthFormat != 0 && glext::discardFramebufferEXT) {
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    // The window's own framebuffer names its buffers differently.
    const GLenum depth = defaultFramebuffer() == 0 ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
    glext::discardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
  }
  _surface->present();
}

std::string VNES2Renderer::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "<VNES2Renderer = %p | size = %ix%i>", static_cast<const void*>(this),
                _backingWidth, _backingHeight);
  return text;
}

}  // namespace vane
