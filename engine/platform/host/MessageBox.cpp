#include "engine/platform/host/MessageBox.h"

#include <SDL2/SDL.h>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

namespace {

MessageBox::Sink& sink() {
  static MessageBox::Sink s;
  return s;
}

}  // namespace

void MessageBox::setSink(Sink s) { sink() = std::move(s); }

void MessageBox::show(const std::string& title, const std::string& text) {
  vane::log("%s: %s", title.c_str(), text.c_str());
  // A copy: a sink may clear or replace itself while it runs.
  if (const Sink current = sink()) {
    current(title, text);
    return;
  }
  // Only a run with a window has somewhere to show the box.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  if (!window) return;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), window) != 0) {
    vane::log("cannot show a message box: %s", SDL_GetError());
  }
}

}  // namespace host
}  // namespace vane
