#include "engine/platform/host/DisplayConnection.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

namespace {

DisplayConnection::LastWords& lastWords() {
  static DisplayConnection::LastWords words;
  return words;
}

int onBrokenConnection(Display*) { DisplayConnection::connectionLost(); }

}  // namespace

void DisplayConnection::setLastWords(LastWords words) { lastWords() = std::move(words); }

void DisplayConnection::watch() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // The handler is the process's: SDL's display uses the same library.
  XSetIOErrorHandler(&onBrokenConnection);
}

void DisplayConnection::connectionLost() {
  static bool ending = false;
  if (ending) {
    std::fflush(nullptr);
    _exit(1);
  }
  ending = true;
  vane::log("the connection to the window system was lost: the game closes");
  int code = 1;
  // A copy: the last words may clear themselves.
  if (const LastWords words = lastWords()) code = words();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace host
}  // namespace vane
