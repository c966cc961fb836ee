#include "engine/platform/host/DisplayConnection.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/foundation/Log.h"

namespace vane {
namespace host {

namespace {

DisplayConnection::LastWords& lastWords() {
  static DisplayConnection::LastWords words;
  return words;
}

// The X ids of the game's open windows. Errors may be reported on whichever
// thread made the request.
std::mutex& windowsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<unsigned long>& ourWindows() {
  static auto* windows = new std::vector<unsigned long>();
  return *windows;
}

int onBrokenConnection(Display*) { DisplayConnection::connectionLost(); }

int onRefusedRequest(Display* display, XErrorEvent* error) {
  if (DisplayConnection::isWindowGone(error->error_code, error->resourceid)) DisplayConnection::windowDestroyed();
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  vane::log("the window system refused a request (%s; request %d.%d, resource 0x%lx); the game goes on", text,
            error->request_code, error->minor_code, error->resourceid);
  return 0;
}

}  // namespace

void DisplayConnection::setLastWords(LastWords words) { lastWords() = std::move(words); }

void DisplayConnection::watch(unsigned long window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  if (window != 0) {
    std::lock_guard<std::mutex> lock(windowsMutex());
    ourWindows().push_back(window);
  }
  // The handlers are the process's: SDL's display uses the same library.
  // SDL's own, which would end the process, is replaced.
  XSetIOErrorHandler(&onBrokenConnection);
  XSetErrorHandler(&onRefusedRequest);
}

void DisplayConnection::forget(unsigned long window) {
  std::lock_guard<std::mutex> lock(windowsMutex());
  std::vector<unsigned long>& windows = ourWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

bool DisplayConnection::isWindowGone(unsigned char errorCode, unsigned long resource) {
  // Only these say the window does not exist; another error about a live
  // window (a focus asked for too early) leaves it usable.
  if (errorCode != BadWindow && errorCode != BadDrawable) return false;
  std::lock_guard<std::mutex> lock(windowsMutex());
  const std::vector<unsigned long>& windows = ourWindows();
  return resource != 0 && std::find(windows.begin(), windows.end(), resource) != windows.end();
}

void DisplayConnection::connectionLost() { endWith("the connection to the window system was lost: the game closes"); }

void DisplayConnection::windowDestroyed() {
  endWith("the game's window was destroyed by another program: the game closes");
}

void DisplayConnection::endWith(const char* line) {
  static bool ending = false;
  if (ending) {
    std::fflush(nullptr);
    _exit(1);
  }
  ending = true;
  vane::log("%s", line);
  int code = 1;
  // A copy: the last words may clear themselves.
  if (const LastWords words = lastWords()) code = words();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace host
}  // namespace vane
