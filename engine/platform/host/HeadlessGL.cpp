/*
 * Sets up an OpenGL ES 2 context on the one surfaceless EGL display and renders into a framebuffer
 * object of its own, since there is no window surface. create initialises the display, chooses a
 * config, creates a context that shares objects with the oldest live one, makes it current, loads
 * extension entry points through procAddress, and then builds the buffers. A process-wide list,
 * guarded by a mutex, records each live context with its share-group number; destroy removes this
 * instance's entry and endDriver empties the list. create must succeed before resize or readPixels
 * do anything useful.
 */
#include "engine/platform/host/HeadlessGL.h"

#include "engine/platform/host/ContextKeep.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/HostError.h"
#include "engine/gl/GLExtensions.h"
#include "engine/gl/GLReadback.h"

namespace vane {
namespace host {

namespace {
#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here when the EGL headers lack the token, so the surfaceless platform can still be asked
// for.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// The contexts alive, oldest first: a new one shares their textures,
// programs and buffers, so a director given a new view draws its scene
// there. The group lives while any of them does.
std::mutex& contextsMutex() {
  // Built on first use, so create and destroy on any thread lock the same mutex.
  static std::mutex mutex;
  return mutex;
}
// A context paired with the share-group number that every context created to share with it
// inherits.
struct LiveContext {
  void* context;
  unsigned shareGroup;
};
std::vector<LiveContext>& liveContexts() {
  // Never deleted, so the list is still there for an instance destroyed during static destruction.
  static auto* contexts = new std::vector<LiveContext>();
  return *contexts;
}

// Every instance shares the one surfaceless display, so only endDriver
// terminates it: that ends the other instances' contexts, and the driver
// does not give back everything a terminate and a new initialise take.
EGLDisplay surfacelessDisplay() {
  // The platform-display call is an extension entry point, so it is looked up at run time; without
  // it there is no display.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  // The same platform and native display give the same EGLDisplay each time, so every instance,
  // and endDriver, works on one display.
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
}  // namespace

HeadlessGL::~HeadlessGL() { destroy(); }

void* HeadlessGL::procAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void HeadlessGL::endDriver() {
  const EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return;
  // The context is released before terminating, and eglReleaseThread then drops this thread's EGL
  // state.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(display);
  eglReleaseThread();
  std::lock_guard<std::mutex> lock(contextsMutex());
  // Those contexts ended with the display, so none is offered for sharing afterwards.
  liveContexts().clear();
}

bool HeadlessGL::create(int width, int height, std::string* error, bool depthStencil, bool rgb565) {
  // A second create on a live instance first releases its context and buffers.
  destroy();
  depthStencil_ = depthStencil;
  rgb565_ = rgb565;
  const EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return fail(error, "no surfaceless EGL display");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return fail(error, "eglInitialize failed");
  // Recorded only once initialised; destroy forgets it but never terminates it.
  display_ = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    destroy();
    return fail(error, "EGL cannot bind the OpenGL ES API");
  }
  // The first choice is 8 bits per channel with pbuffer support; with a count of 1, EGL's
  // best-sorted match is taken.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    // The surfaceless context needs no surface type; ask again without it.
    const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    if (!eglChooseConfig(display, anyAttribs, &config, 1, &count) || count < 1) {
      destroy();
      return fail(error, "no EGL config for OpenGL ES 2.0");
    }
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = EGL_NO_CONTEXT;
  {
    std::lock_guard<std::mutex> lock(contextsMutex());
    // Sharing always goes to the oldest live context, so groups carry on: A gets group 1, B shares
    // A and gets 1, and after A is destroyed C shares B and still gets 1.
    const EGLContext share = liveContexts().empty() ? EGL_NO_CONTEXT : liveContexts().front().context;
    context = eglCreateContext(display, config, share, contextAttribs);
    // The group number is inherited only when sharing succeeded; otherwise it stays 0 and a fresh
    // number is drawn below.
    shareGroup_ = context != EGL_NO_CONTEXT && share != EGL_NO_CONTEXT ? liveContexts().front().shareGroup : 0;
    // A driver that will not share still gives a context of its own.
    if (context == EGL_NO_CONTEXT && share != EGL_NO_CONTEXT) {
      context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    }
    if (shareGroup_ == 0) shareGroup_ = GLSurface::newShareGroup();
    // The entry is added under the same lock that chose the share context, so two creates at once
    // cannot both miss each other.
    if (context != EGL_NO_CONTEXT) liveContexts().push_back({context, shareGroup_});
  }
  if (context == EGL_NO_CONTEXT) {
    destroy();
    return fail(error, "OpenGL ES 2.O is required.");
  }
  context_ = context;
  // GL calls act on the current context, so this must come before glext::load and makeBuffers.
  if (!makeCurrent()) {
    destroy();
    return fail(error, "cannot make the OpenGL ES context current");
  }
  glext::load(&HeadlessGL::procAddress);
  width_ = width;
  height_ = height;
  if (!makeBuffers(error)) {
    destroy();
    return false;
  }
  return true;
}

bool HeadlessGL::makeCurrent() {
  if (!context_) return false;
  return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

bool HeadlessGL::makeBuffers(std::string* error) {
  // The framebuffer and its buffers are named once; a resize only gives the
  // buffers new storage.
  glGenFramebuffers(1, &framebuffer_);
  // A zero name means generation failed; create's destroy then frees whatever was made.
  if (framebuffer_ == 0) return fail(error, "Can't create default frame buffer");
  glGenRenderbuffers(1, &colorBuffer_);
  if (colorBuffer_ == 0) return fail(error, "Can't create default render buffer");
  if (depthStencil_) {
    glGenRenderbuffers(1, &depthBuffer_);
    if (depthBuffer_ == 0) return fail(error, "Can't create depth buffer");
  }
  return allocateStorage(error);
}

bool HeadlessGL::allocateStorage(std::string* error) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  // The colour storage follows the format chosen in create; each resize reallocates it at the new
  // size.
  glRenderbufferStorage(GL_RENDERBUFFER, rgb565_ ? GL_RGB565 : GL_RGBA8_OES, width_, height_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  // Non-zero only when depthStencil_ was set at makeBuffers.
  if (depthBuffer_) {
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width_, height_);
    // One packed depth-stencil buffer is attached at both points, because ES 2.0 has no combined
    // attachment point.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    // The colour buffer is left bound, the same as when there is no depth buffer.
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return fail(error, "Can't create default frame buffer");
  }
  // The viewport follows each new size.
  glViewport(0, 0, width_, height_);
  return true;
}

void HeadlessGL::freeBuffers() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
  if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
  // Zero marks the buffers as unmade, which resize uses to call makeBuffers again.
  framebuffer_ = colorBuffer_ = depthBuffer_ = 0;
}

bool HeadlessGL::resize(int width, int height, std::string* error) {
  if (!context_) return fail(error, "no context");
  GLint largest = 0;
  // When the query gives nothing (0), only negative sizes are refused; with 8192 returned,
  // 10000x100 is refused.
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  if (width < 0 || height < 0 || (largest > 0 && (width > largest || height > largest))) {
    // GL would keep the old storage and only note an error.
    return fail(error, std::to_string(width) + "x" + std::to_string(height) +
                           " pixels exceed GL's largest renderbuffer (" + std::to_string(largest) + ")");
  }
  width_ = width;
  height_ = height;
  if (framebuffer_ == 0) return makeBuffers(error);  // an earlier set-up failed part way
  return allocateStorage(error);
}

void HeadlessGL::destroy() {
  auto display = static_cast<EGLDisplay>(display_);
  if (context_) {
    // Another context may be current (another surface, a window); it stays so.
    const EGLContext previous = eglGetCurrentContext();
    const EGLDisplay previousDisplay = eglGetCurrentDisplay();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    // Made current so that the deletes act on this context's objects.
    makeCurrent();
    freeBuffers();
    // Another current context is put back; otherwise none is current, since this one is about to
    // be destroyed.
    if (previous != EGL_NO_CONTEXT && previous != static_cast<EGLContext>(context_)) {
      eglMakeCurrent(previousDisplay, previousDraw, previousRead, previous);
    } else {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // ContextKeep is told while the handle still names a live context.
    ContextKeep::contextDestroyed(context_);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    {
      std::lock_guard<std::mutex> lock(contextsMutex());
      std::vector<LiveContext>& contexts = liveContexts();
      // Removing the entry lets later creates share with the next-oldest context.
      contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                    [this](const LiveContext& live) { return live.context == context_; }),
                     contexts.end());
    }
    context_ = nullptr;
  }
  // The display itself stays initialised for the other instances.
  shareGroup_ = 0;
  display_ = nullptr;
  width_ = height_ = 0;
}

std::vector<uint8_t> HeadlessGL::readPixels() const {
  // After destroy or a failed create the size is zero, so nothing is read.
  if (width_ <= 0 || height_ <= 0) return {};
  // This instance's framebuffer is bound, because another may be bound at this point.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  return gl::readPixelsTopFirst(0, 0, width_, height_);
}

}  // namespace host
}  // namespace vane
