#include "engine/platform/host/ContextKeep.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

namespace vane {
namespace host {

namespace {
// The innermost keep alive on this thread; each links to the one outside.
thread_local ContextKeep* t_innermost = nullptr;
}  // namespace

ContextKeep::ContextKeep() : _outer(t_innermost) {
  t_innermost = this;
  _context = eglGetCurrentContext();
  if (_context == EGL_NO_CONTEXT) return;
  _display = eglGetCurrentDisplay();
  _draw = eglGetCurrentSurface(EGL_DRAW);
  _read = eglGetCurrentSurface(EGL_READ);
  // The window system keeps its own note (new windows share with the
  // context it thinks current); it is put back too.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    _windowContext = SDL_GL_GetCurrentContext();
    _window = SDL_GL_GetCurrentWindow();
  }
}

void ContextKeep::destroys(const void* context) {
  if (!context) return;
  if (context == _context) {
    _lost = true;
  } else if (context == _windowContext) {
    // Only the window system's note goes: a window let go of while a
    // headless context was current leaves that one current again.
    _windowContext = nullptr;
    _window = nullptr;
  }
}

void ContextKeep::contextDestroyed(const void* context) {
  for (ContextKeep* keep = t_innermost; keep; keep = keep->_outer) keep->destroys(context);
}

ContextKeep::~ContextKeep() {
  t_innermost = _outer;
  if (_context == EGL_NO_CONTEXT || _lost) return;
  if (_windowContext && _window && SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(_window), _windowContext);
  }
  if (eglGetCurrentContext() != _context) {
    eglMakeCurrent(static_cast<EGLDisplay>(_display), static_cast<EGLSurface>(_draw), static_cast<EGLSurface>(_read),
                   static_cast<EGLContext>(_context));
  }
}

}  // namespace host
}  // namespace vane
