/*
 * Wraps the host GL surface and, when multisampling is granted, adds a multisample framebuffer
 * drawn into instead of the surface. create makes the surface, takes the backing size from it and
 * builds the sample buffers at that size. resizeFromLayer resizes the surface, then rebuilds the
 * sample buffers to the size the surface actually got. present resolves the samples into the
 * surface's framebuffer, discards what is no longer needed, shows the frame and binds the sample
 * framebuffer again for the next frame.
 */
#include "engine/platform/linux/VNES2Renderer.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/Log.h"
#include "engine/platform/host/ContextKeep.h"
#include "engine/gl/GLExtensions.h"

namespace vane {

namespace {
void checkGLError(const char* where, int line) {
  // glGetError reports one queued error per call, so it is called until GL_NO_ERROR and each error
  // is printed.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    std::printf("OpenGL error 0x%04X in %s %d\n", error, where, line);
  }
}
// The resolve copies samples into the surface's colour buffer, which GL
// only does between buffers of one format: a 16-bit surface (asked for, or
// all a 16-bit screen offers) is resolved into from a 16-bit buffer.
unsigned surfaceColorFormat(unsigned framebuffer) {
  // The bit counts are those of the bound framebuffer, so the given one is bound for the query and
  // the caller's binding is restored. Example: 5/6/5/0 bits gives GL_RGB565; 8/8/8/8 or 8/8/8/0
  // gives RGBA8.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLint red = 0, green = 0, blue = 0, alpha = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  return red == 5 && green == 6 && blue == 5 && alpha == 0 ? GL_RGB565 : GL_RGBA8_OES;
}
}  // namespace

std::unique_ptr<VNES2Renderer> VNES2Renderer::create(const host::SurfaceSettings& settings, unsigned depthFormat,
                                                     unsigned pixelFormat, bool multiSampling,
                                                     unsigned requestedSamples, int width, int height,
                                                     std::string* error) {
  // Null is returned with `error` set on a failed surface or a failed sample framebuffer name; a
  // surface error's text comes from GLSurface::create.
  std::unique_ptr<VNES2Renderer> renderer(new VNES2Renderer());
  host::SurfaceBuffers buffers;
  buffers.depthStencil = depthFormat != 0;
  buffers.rgb565 = pixelFormat == GL_RGB565;
  renderer->_surface = host::GLSurface::create(settings, width, height, error, buffers);
  if (!renderer->_surface) return nullptr;
  renderer->_depthFormat = depthFormat;
  renderer->_pixelFormat = pixelFormat;
  // The backing size is read from the surface, which may differ from the width and height asked
  // for.
  renderer->_backingWidth = renderer->_surface->width();
  renderer->_backingHeight = renderer->_surface->height();
  if (multiSampling && requestedSamples > 0) {
    renderer->_msaaColorFormat = surfaceColorFormat(renderer->_surface->framebuffer());
    GLint maxSamples = 0;
    if (glext::hasMultisampleResolve()) glGetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamples);
    if (maxSamples > 0) {
      // The request is clamped to the driver's maximum: asking for 8 where 4 are offered gives 4.
      renderer->_samplesToUse = static_cast<int>(std::min(requestedSamples, static_cast<unsigned>(maxSamples)));
      glGenFramebuffers(1, &renderer->_msaaFramebuffer);
      if (renderer->_msaaFramebuffer == 0) {
        *error = "Can't create default MSAA frame buffer";
        return nullptr;
      }
      // An incomplete sample framebuffer does not fail creation; isComplete reports it.
      renderer->_msaaComplete = renderer->resizeMultisampleBuffers();
    } else {
      // Here _msaaFramebuffer stays 0, so resize and present take their single-sampled paths.
      log("multisampling (%u samples) is not offered by this driver; drawing single-sampled", requestedSamples);
    }
  }
  checkGLError("VNES2Renderer::create", __LINE__);
  return renderer;
}

VNES2Renderer::~VNES2Renderer() {
  // Only multisampling has buffers of the renderer's own: otherwise the
  // context current stays so (a view let go of after a switch must not take
  // the current context away from the one that replaced it).
  if (!_surface || !_msaaFramebuffer) return;
  host::ContextKeep keep;
  keep.destroys(_surface->contextHandle());
  // GL deletes act on the current context, so the surface's context is made current first.
  _surface->makeCurrent();
  deleteMultisampleBuffers();
}

void VNES2Renderer::deleteMultisampleBuffers() {
  if (_msaaColorBuffer) glDeleteRenderbuffers(1, &_msaaColorBuffer);
  if (_msaaDepthBuffer) glDeleteRenderbuffers(1, &_msaaDepthBuffer);
  if (_msaaFramebuffer) glDeleteFramebuffers(1, &_msaaFramebuffer);
  // Zeroed names make a second call delete nothing.
  _msaaColorBuffer = _msaaDepthBuffer = _msaaFramebuffer = 0;
}

bool VNES2Renderer::isComplete() const {
  // Without multisampling only the surface decides; with it, the sample buffers must also be
  // complete.
  return _surface->isComplete() && (_msaaFramebuffer == 0 || _msaaComplete);
}

bool VNES2Renderer::resizeMultisampleBuffers() {
  // Leaves the sample framebuffer bound and the viewport covering the whole backing.
  glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
  if (_msaaColorBuffer) glDeleteRenderbuffers(1, &_msaaColorBuffer);
  glGenRenderbuffers(1, &_msaaColorBuffer);
  // On failure the framebuffer stays bound with no colour attachment and false is returned.
  if (_msaaColorBuffer == 0) {
    log("Can't create MSAA color buffer");
    return false;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
  // The colour renderbuffer has the format of the surface it resolves into.
  glext::renderbufferStorageMultisample(GL_RENDERBUFFER, _samplesToUse, _msaaColorFormat, _backingWidth,
                                        _backingHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorBuffer);
  if (_depthFormat != 0) {
    // The depth buffer's name stays; only its storage follows the size.
    if (_msaaDepthBuffer == 0) glGenRenderbuffers(1, &_msaaDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
    glext::renderbufferStorageMultisample(GL_RENDERBUFFER, _samplesToUse, GL_DEPTH24_STENCIL8_OES, _backingWidth,
                                          _backingHeight);
    // One packed depth-stencil buffer serves both the depth and the stencil attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
  }
  glViewport(0, 0, _backingWidth, _backingHeight);
  checkGLError("VNES2Renderer::resizeMultisampleBuffers", __LINE__);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool VNES2Renderer::resizeFromLayer(int width, int height) {
  std::string error;
  _surface->makeCurrent();
  const bool ok = _surface->resize(width, height, &error);
  // Read back even after a failed resize so the sample buffers match what the surface has.
  _backingWidth = _surface->width();
  _backingHeight = _surface->height();
  checkGLError("VNES2Renderer::resizeFromLayer", __LINE__);
  if (!ok) log("Failed to make complete framebuffer object: %s", error.c_str());
  if (_msaaFramebuffer) _msaaComplete = resizeMultisampleBuffers();
  // False on a failed surface resize or when either framebuffer is incomplete.
  return ok && isComplete();
}

void VNES2Renderer::present() {
  if (_msaaFramebuffer) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, _msaaFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, defaultFramebuffer());
    glext::resolveMultisampleFramebuffer(_backingWidth, _backingHeight);
    // What was drawn lives on in the resolved frame only.
    glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
    if (glext::discardFramebufferEXT) {
      const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
      glext::discardFramebufferEXT(GL_FRAMEBUFFER, _depthFormat != 0 ? 2 : 1, attachments);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    _surface->present();
    // Draws of the next frame go to the sample framebuffer again, not to the surface.
    glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
    return;
  }
  // Only depth is discarded: the colour buffer holds the frame being presented.
  if (_depthFormat != 0 && glext::discardFramebufferEXT) {
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    // The window's own framebuffer names its buffers differently.
    const GLenum depth = defaultFramebuffer() == 0 ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
    glext::discardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
  }
  _surface->present();
}

std::string VNES2Renderer::description() const {
  // Text longer than 96 bytes is cut off by snprintf.
  char text[96];
  std::snprintf(text, sizeof text, "<VNES2Renderer = %p | size = %ix%i>", static_cast<const void*>(this),
                _backingWidth, _backingHeight);
  return text;
}

}  // namespace vane
