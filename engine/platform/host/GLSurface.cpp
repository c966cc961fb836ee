#include "engine/platform/host/GLSurface.h"

#include <EGL/egl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/foundation/Log.h"
#include "engine/gl/GLReadback.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurfaceBackends.h"
#include "engine/platform/host/HostError.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/gl/GLExtensions.h"

namespace vane {
namespace host {

namespace {
// The mirror is for a person to look at; four images a second are plenty.
constexpr double kScreenWriteInterval = 0.25;

bool nonEmpty(const char* value) { return value && *value; }
}  // namespace

unsigned GLSurface::newShareGroup() {
  static std::atomic<unsigned> last{0};
  return ++last;
}

bool GLSurface::settingsFromEnvironment(SurfaceSettings* out, std::string* error) {
  SurfaceSettings settings;
  const char* video = std::getenv("DOTVANE_VIDEO");
  if (nonEmpty(video)) {
    if (std::strcmp(video, "window") == 0) {
      settings.backend = VideoBackend::Window;
    } else if (std::strcmp(video, "headless") == 0) {
      settings.backend = VideoBackend::Headless;
    } else {
      return fail(error, std::string("DOTVANE_VIDEO must be \"window\" or \"headless\", not \"") + video + "\"");
    }
  } else if (nonEmpty(std::getenv("DISPLAY")) || nonEmpty(std::getenv("WAYLAND_DISPLAY"))) {
    settings.backend = VideoBackend::Window;
  } else {
    return fail(error,
                "there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                "Run without a window: DOTVANE_VIDEO=headless, with DOTVANE_SCREEN=file.png to see the\n"
                "frames and DOTVANE_FRAMES=N to stop after N frames.");
  }
  const char* screen = std::getenv("DOTVANE_SCREEN");
  if (nonEmpty(screen)) {
    // Checked once here: a write that cannot succeed would fail four times a second.
    std::string folder = screen;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (stat(screen, &st) == 0 && S_ISDIR(st.st_mode)) {
      return fail(error, std::string("DOTVANE_SCREEN names a folder, not a file: ") + screen);
    }
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fail(error, "DOTVANE_SCREEN is in a folder that does not exist: " + folder);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      return fail(error, "DOTVANE_SCREEN is in a folder this program cannot write to: " + folder);
    }
    settings.screenFile = screen;
  }
  const char* frames = std::getenv("DOTVANE_FRAMES");
  if (nonEmpty(frames)) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(frames, &end, 10);
    if (errno != 0 || *end != '\0' || n <= 0) {
      return fail(error, std::string("DOTVANE_FRAMES must be a positive whole number, not \"") + frames + "\"");
    }
    settings.frameLimit = n;
  }
  *out = settings;
  return true;
}

std::unique_ptr<GLSurface> GLSurface::create(const SurfaceSettings& settings, int width, int height,
                                             std::string* error, const SurfaceBuffers& buffers) {
  if (width <= 0 || height <= 0) {
    fail(error, "the surface needs a positive size");
    return nullptr;
  }
  if (settings.backend == VideoBackend::Window) return createWindowSurface(settings, width, height, error, buffers);
  return createHeadlessSurface(settings, width, height, error, buffers);
}

namespace {
unsigned s_lastSerial = 0;
unsigned long long s_framesPresentedByAll = 0;
std::set<unsigned>& liveSerials() {
  static auto* serials = new std::set<unsigned>();
  return *serials;
}
}  // namespace

GLSurface::GLSurface(const SurfaceSettings& settings, int width, int height, const SurfaceBuffers& buffers)
    : _settings(settings), _buffers(buffers), _width(width), _height(height), _serial(++s_lastSerial) {
  liveSerials().insert(_serial);
}

GLSurface::~GLSurface() { liveSerials().erase(_serial); }

unsigned long long GLSurface::framesPresentedByAll() { return s_framesPresentedByAll; }

bool GLSurface::isContextSerialLive(unsigned serial) { return liveSerials().count(serial) != 0; }

bool GLSurface::isCurrent() const { return contextHandle() && contextHandle() == eglGetCurrentContext(); }

void GLSurface::pollEvents(const std::function<void(WindowEvent)>& handler) {
  // One queue for the window and for touches: the event source drains it
  // and keeps the touches for the view.
  pumpEvents();
  for (WindowEvent event : EventSource::shared()->takeWindowEvents()) handler(event);
}

void GLSurface::pumpEvents() {
  shareGeometry();
  EventSource::shared()->pump(eventWindow());
}

void GLSurface::shareGeometry() { EventSource::shared()->setGeometry(_width, _height, _width, _height); }

std::vector<uint8_t> GLSurface::readFramebuffer(int width, int height) {
  return gl::readPixelsTopFirst(0, 0, width, height);
}

namespace {
// Reads this surface's framebuffer without disturbing the caller's binding.
std::vector<uint8_t> readSurface(unsigned framebuffer, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  std::vector<uint8_t> pixels = GLSurface::readFramebuffer(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  return pixels;
}
}  // namespace

void GLSurface::present() {
  const bool mirror = !_settings.screenFile.empty();
  const double now = mirror ? Clock::real()->now() : 0.0;
  const bool screenDue = mirror && (_lastScreenWrite < 0 || now - _lastScreenWrite >= kScreenWriteInterval);
  // A window's frame is gone after the swap, so it is read before; only
  // when a test keeps frames or the screen file is due, since a read-back
  // stalls the pipeline.
  if (!keepsFrameAfterPresent() && (_keepLastFrame || screenDue) && isComplete()) {
    _lastFrame = readSurface(framebuffer(), _width, _height);
    _lastFrameWidth = _width;
    _lastFrameHeight = _height;
    _lastFrameNumber = _frames + 1;
  }
  presentFrame();
  ++_frames;
  ++s_framesPresentedByAll;
  if (screenDue) {
    _lastScreenWrite = now;
    mirrorScreen();
  }
}

void GLSurface::mirrorScreen() {
  std::string error;
  if (writeScreen(&error)) {
    _screenFault.clear();
    return;
  }
  // A full disk stays full: the same fault is said once, not four times a second.
  if (error == _screenFault) return;
  _screenFault = error;
  log("%s; the screen file shows an older frame until a write succeeds", error.c_str());
}

std::vector<uint8_t> GLSurface::lastFrame() {
  int width = 0, height = 0;
  return lastFrameSized(&width, &height);
}

std::vector<uint8_t> GLSurface::lastFrameSized(int* width, int* height) {
  // A kept copy has the size the surface had when it was read: the window
  // system may have resized the window since.
  if (!keepsFrameAfterPresent()) {
    *width = _lastFrameWidth;
    *height = _lastFrameHeight;
    return _lastFrame;
  }
  // Read in this surface's context; the frame under way goes on in its own.
  ContextKeep keep;
  if (!makeCurrent() || !isComplete()) return {};
  *width = _width;
  *height = _height;
  return readSurface(framebuffer(), _width, _height);
}

bool GLSurface::writeScreen(std::string* error) {
  if (_settings.screenFile.empty()) return fail(error, "no screen file is set");
  int width = 0, height = 0;
  const std::vector<uint8_t> frame = lastFrameSized(&width, &height);
  if (frame.empty()) return fail(error, "no frame to write to " + _settings.screenFile);
  std::string why;
  if (!ImageEncoder::writePng(_settings.screenFile, width, height, frame.data(), &why)) {
    return fail(error, "cannot write the screen: " + why);
  }
  _screenFrame = _frames;
  return true;
}

void GLSurface::finishScreen() {
  if (_settings.screenFile.empty() || _frames == 0 || _screenFrame == _frames) return;
  // A window keeps no frame after its swap: only a copy newer than the one
  // written can still be written.
  if (!keepsFrameAfterPresent() && _lastFrameNumber <= _screenFrame) return;
  mirrorScreen();
}

}  // namespace host
}  // namespace vane
