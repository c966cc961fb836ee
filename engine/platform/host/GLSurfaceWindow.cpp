// The window backend: an SDL2 window with an OpenGL ES 2.0 context made
// through EGL (RGBA8, RGB565 on a 16-bit screen; depth 24 + stencil 8 or no depth),
// fixed size.
#include <EGL/egl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <map>

#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/host/DisplayConnection.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurfaceBackends.h"
#include "engine/platform/host/HostError.h"
#include "engine/gl/GLExtensions.h"

namespace vane {
namespace host {

namespace {
void* sdlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// The share group of each window context alive (main thread): a window made
// while another's context is current joins that one's group.
std::map<SDL_GLContext, unsigned>& windowGroups() {
  static auto* groups = new std::map<SDL_GLContext, unsigned>();
  return *groups;
}

class WindowSurface : public GLSurface {
 public:
  WindowSurface(const SurfaceSettings& settings, int width, int height, const SurfaceBuffers& buffers)
      : GLSurface(settings, width, height, buffers) {}

  ~WindowSurface() override {
    if (_context) {
      // Whichever other context was current is again afterwards (the
      // director's view, when a view it no longer shows goes).
      ContextKeep keep;
      ContextKeep::contextDestroyed(_context);
      makeCurrent();
      finishScreen();
      SDL_GL_MakeCurrent(_window, nullptr);
      windowGroups().erase(_context);
      SDL_GL_DeleteContext(_context);
    }
    if (_window) {
      DisplayConnection::forget(_windowId);
      SDL_DestroyWindow(_window);
    }
    if (_videoStarted) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // The last user also lets SDL close its session-bus connection.
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
  }

  bool init(std::string* error) {
    // EGL gives the ES 2.0 context on X11 as on Wayland.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // Only a real display will do: SDL would otherwise fall back to its
    // offscreen driver and "open" a window nobody sees.
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    EventSource::applyInputHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      return fail(error, std::string("cannot open the display: ") + SDL_GetError());
    }
    _videoStarted = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, _buffers.depthStencil ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, _buffers.depthStencil ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A window made while another is current (the director being given a
    // new view) shares its textures, programs and buffers.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    _window = SDL_CreateWindow("Dotvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _width, _height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!_window) {
      // A screen of fewer colours (16 bits) has no visual for RGBA8: the
      // least the game's pictures need is RGB565, which such a screen shows.
      const std::string rgba8 = SDL_GetError();
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
      _window = SDL_CreateWindow("Dotvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, _width, _height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
      if (!_window) return fail(error, "cannot open the window: " + rgba8);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(_window, &info) && info.subsystem == SDL_SYSWM_X11) _windowId = info.info.x11.window;
    DisplayConnection::watch(_windowId);
    const SDL_GLContext share = SDL_GL_GetCurrentContext();
    _context = SDL_GL_CreateContext(_window);
    if (!_context) return fail(error, "OpenGL ES 2.O is required.");
    const auto shared = windowGroups().find(share);
    _shareGroup = share && shared != windowGroups().end() ? shared->second : newShareGroup();
    windowGroups()[_context] = _shareGroup;
    if (SDL_GL_MakeCurrent(_window, _context) != 0) {
      return fail(error, std::string("cannot make the OpenGL ES context current: ") + SDL_GetError());
    }
    // The run loop paces frames itself; a blocking swap would pace them twice.
    SDL_GL_SetSwapInterval(0);
    glext::load(&sdlProcAddress);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    if (w > 0 && h > 0) {
      _width = w;
      _height = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, _width, _height);
    shareGeometry();
    return true;
  }

  // Mouse positions come in window coordinates, touches go out in pixels.
  void shareGeometry() override {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(_window, &windowWidth, &windowHeight);
    EventSource::shared()->setGeometry(windowWidth, windowHeight, _width, _height);
  }

  unsigned framebuffer() const override { return 0; }
  uint32_t eventWindow() const override { return _window ? SDL_GetWindowID(_window) : 0; }
  bool makeCurrent() override {
    if (!_context) return false;
    // A headless context made current since (through EGL, behind SDL's
    // back) is not seen by SDL, which skips a call for the context it
    // believes current: it is told that none is first. (SDL's context is
    // EGL's here; were it not, this only costs a call.)
    if (eglGetCurrentContext() != static_cast<EGLContext>(_context)) SDL_GL_MakeCurrent(_window, nullptr);
    return SDL_GL_MakeCurrent(_window, _context) == 0;
  }
  const void* contextHandle() const override { return _context; }

  bool resize(int width, int height, std::string* error) override {
    // The window has a fixed size; its drawable follows the window.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    _width = w;
    _height = h;
    shareGeometry();
    if (w != width || h != height) {
      return fail(error, "the window's size is fixed at " + std::to_string(w) + "x" + std::to_string(h));
    }
    return isComplete();
  }

  bool isComplete() const override {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return complete;
  }

 protected:
  void presentFrame() override { SDL_GL_SwapWindow(_window); }
  bool keepsFrameAfterPresent() const override { return false; }

 private:
  SDL_Window* _window = nullptr;
  SDL_GLContext _context = nullptr;
  unsigned long _windowId = 0;  // the window system's id (X11), 0 elsewhere
  bool _videoStarted = false;
};
}  // namespace

std::unique_ptr<GLSurface> createWindowSurface(const SurfaceSettings& settings, int width, int height,
                                               std::string* error, const SurfaceBuffers& buffers) {
  std::unique_ptr<WindowSurface> surface(new WindowSurface(settings, width, height, buffers));
  if (!surface->init(error)) return nullptr;
  return surface;
}

}  // namespace host
}  // namespace vane
