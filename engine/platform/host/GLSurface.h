#pragma once
// An OpenGL ES 2.0 context and the surface it draws to. Two backends: a
// window (SDL2 over EGL; RGBA8 colour, depth 24 + stencil 8) and a headless
// context drawing into its own framebuffer. The environment chooses:
//   DOTVANE_VIDEO=window|headless  (default: window where a display exists)
//   DOTVANE_SCREEN=file.png        mirror presented frames to a PNG
//   DOTVANE_FRAMES=N               the run loop ends after N presented frames
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vane {
namespace host {

enum class VideoBackend { Window, Headless };

// What the window asks of the application.
enum class WindowEvent { Minimized, Restored, CloseRequested, FocusLost, FocusGained };

struct SurfaceSettings {
  VideoBackend backend = VideoBackend::Headless;
  std::string screenFile;    // empty: no mirror
  long long frameLimit = 0;  // 0: no limit
};

// What a surface's framebuffer holds besides its RGBA8 colour (always
// single-sampled: multisampling is drawn elsewhere and resolved into it).
struct SurfaceBuffers {
  bool depthStencil = true;  // packed 24-bit depth + 8-bit stencil; false: no depth buffer
  bool rgb565 = false;       // headless colour buffer in RGB565 (the view asked for it); else RGBA8
};

class GLSurface {
 public:
  // Reads the settings from the environment. Fails with a message when the
  // video setting is unknown, the frame count is not a positive number, or
  // no display exists and no backend was asked for.
  static bool settingsFromEnvironment(SurfaceSettings* out, std::string* error);

  // Creates the surface with its context current; null and a message on
  // failure.
  static std::unique_ptr<GLSurface> create(const SurfaceSettings& settings, int width, int height,
                                           std::string* error, const SurfaceBuffers& buffers = SurfaceBuffers());

  virtual ~GLSurface();
  GLSurface(const GLSurface&) = delete;
  GLSurface& operator=(const GLSurface&) = delete;

  VideoBackend backend() const { return _settings.backend; }
  int width() const { return _width; }
  int height() const { return _height; }
  // The framebuffer drawing goes to (0 for the window's own).
  virtual unsigned framebuffer() const = 0;
  virtual bool makeCurrent() = 0;
  // The context's handle (EGL's), null without one; whether it is current.
  virtual const void* contextHandle() const { return nullptr; }
  bool isCurrent() const;
  // A number naming this surface's context, never given to another one;
  // whether the context it names is still alive. Main thread only.
  unsigned contextSerial() const { return _serial; }
  static bool isContextSerialLive(unsigned serial);
  // Reallocates the drawable; false (with a message) when the framebuffer is
  // not complete afterwards.
  virtual bool resize(int width, int height, std::string* error) = 0;
  // Whether the framebuffer can be drawn to.
  virtual bool isComplete() const = 0;
  // Which contexts share this one's textures, programs and buffers: those
  // of the same number. Never 0.
  unsigned shareGroup() const { return _shareGroup; }
  // A number no context has had yet.
  static unsigned newShareGroup();

  // Shows the drawn frame: swaps the window, or finishes the headless frame.
  // Counts the frame and mirrors it to the screen file when one is due.
  void present();
  unsigned long long framesPresented() const { return _frames; }
  bool frameLimitReached() const { return frameLimitReachedBy(_frames); }
  // Whether `frames` (say, those a run presented through whichever surfaces
  // it showed) reach this surface's limit.
  bool frameLimitReachedBy(unsigned long long frames) const {
    return _settings.frameLimit > 0 && frames >= static_cast<unsigned long long>(_settings.frameLimit);
  }
  // Frames presented by every surface so far. Main thread only.
  static unsigned long long framesPresentedByAll();

  // The last presented frame, RGBA rows top to bottom. The window keeps a
  // copy only while keepLastFrame is on (or a screen file is set).
  std::vector<uint8_t> lastFrame();
  void setKeepLastFrame(bool keep) { _keepLastFrame = keep; }

  // Writes the last frame to the screen file now (also done at exit).
  bool writeScreen(std::string* error = nullptr);

  // Takes pending window events (SDL's queue, drained by the event source,
  // which keeps the touches it finds).
  virtual void pollEvents(const std::function<void(WindowEvent)>& handler);
  // Drains SDL's queue for this surface: its window's events only, and
  // touch positions in its pixels (whatever view was made or resized since).
  // The window events stay with the event source.
  void pumpEvents();
  // The window system's id of this surface's window (SDL's), 0 without one:
  // only its events (and those of no window) are taken.
  virtual uint32_t eventWindow() const { return 0; }

  // Reads the current framebuffer (RGBA, top row first).
  static std::vector<uint8_t> readFramebuffer(int width, int height);

 protected:
  GLSurface(const SurfaceSettings& settings, int width, int height, const SurfaceBuffers& buffers);
  virtual void presentFrame() = 0;
  // Whether the drawn frame stays readable after presenting.
  virtual bool keepsFrameAfterPresent() const = 0;
  // Called by a backend's destructor while its context is still current.
  void finishScreen();
  // Tells the event source the sizes its positions are converted with: the
  // window's and the drawable's (the same for a surface without a window).
  virtual void shareGeometry();

  SurfaceSettings _settings;
  SurfaceBuffers _buffers;
  int _width;
  int _height;
  unsigned _shareGroup = 0;  // set by the backend once its context exists

 private:
  // The last frame and the size it was read at.
  std::vector<uint8_t> lastFrameSized(int* width, int* height);
  // Writes the screen file, saying a failure unless it was said last.
  void mirrorScreen();

  unsigned _serial;
  unsigned long long _frames = 0;
  bool _keepLastFrame = false;
  std::vector<uint8_t> _lastFrame;
  int _lastFrameWidth = 0;  // the size _lastFrame was read at
  int _lastFrameHeight = 0;
  unsigned long long _lastFrameNumber = 0;  // which frame _lastFrame holds
  double _lastScreenWrite = -1.0;
  unsigned long long _screenFrame = 0;
  std::string _screenFault;  // the failure to write the screen file said last
};

}  // namespace host
}  // namespace vane
