#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/host/DisplayLink.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/ImageEncoder.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/OutputCapture.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/gl/GLExtensions.h"
#include "support/PngFile.h"
#include "support/ScratchDir.h"
#include "support/WindowChecks.h"

namespace vane {
namespace host {
namespace {

int countFiles(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// As the window manager sends it to window `id`.
void pushWindowEvent(Uint32 id, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = what;
  SDL_PushEvent(&e);
}

void clearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(SurfaceSettings, ReadFromTheEnvironment) {
  struct Case {
    const char* video;
    const char* display;
    const char* frames;
    bool ok;
    VideoBackend backend;
    long long frameLimit;
  };
  const Case cases[] = {
      {"headless", nullptr, nullptr, true, VideoBackend::Headless, 0},
      {"window", nullptr, "12", true, VideoBackend::Window, 12},
      {nullptr, ":0", nullptr, true, VideoBackend::Window, 0},
      {"", ":0", nullptr, true, VideoBackend::Window, 0},
      {nullptr, nullptr, nullptr, false, VideoBackend::Headless, 0},  // no display, no choice
      {"fullscreen", ":0", nullptr, false, VideoBackend::Headless, 0},
      {"headless", nullptr, "0", false, VideoBackend::Headless, 0},
      {"headless", nullptr, "-3", false, VideoBackend::Headless, 0},
      {"headless", nullptr, "10x", false, VideoBackend::Headless, 0},
  };
  for (const Case& c : cases) {
    test::ScopedEnv video("DOTVANE_VIDEO", c.video);
    test::ScopedEnv display("DISPLAY", c.display);
    test::ScopedEnv waylanddisplay("WAYLAND_DISPLAY", nullptr);
    test::ScopedEnv frames("DOTVANE_FRAMES", c.frames);
    test::ScopedEnv screen("DOTVANE_SCREEN", "/tmp/x.png");
    SurfaceSettings s;
    std::string error;
    const bool ok = GLSurface::settingsFromEnvironment(&s, &error);
    SCOPED_TRACE(std::string(c.video ? c.video : "(unset)") + " / " + (c.frames ? c.frames : "(unset)"));
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(s.backend, c.backend);
    EXPECT_EQ(s.frameLimit, c.frameLimit);
    EXPECT_EQ(s.screenFile, "/tmp/x.png");
  }
  test::ScopedEnv video("DOTVANE_VIDEO", nullptr);
  test::ScopedEnv display("DISPLAY", nullptr);
  test::ScopedEnv waylanddisplay("WAYLAND_DISPLAY", nullptr);
  SurfaceSettings s;
  std::string error;
  ASSERT_FALSE(GLSurface::settingsFromEnvironment(&s, &error));
  EXPECT_NE(error.find("DOTVANE_VIDEO=headless"), std::string::npos) << "the message says what to do: " << error;
}

TEST(GLSurfaceHeadless, PresentedClearColourReadsBack) {
  SurfaceSettings settings;
  std::string error;
  auto surface = GLSurface::create(settings, 54, 96, &error);
  ASSERT_TRUE(surface) << error;
  EXPECT_EQ(surface->backend(), VideoBackend::Headless);
  EXPECT_TRUE(surface->isComplete());
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());
  clearTo(0.0f, 1.0f, 0.0f);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 95, 54, 1);  // the top row, red
  clearTo(1.0f, 0.0f, 0.0f);
  glDisable(GL_SCISSOR_TEST);
  surface->present();
  EXPECT_EQ(surface->framesPresented(), 1u);
  const auto frame = surface->lastFrame();
  ASSERT_EQ(frame.size(), size_t(54 * 96 * 4));
  EXPECT_EQ(frame[0], 255) << "the first row read back is the top one";
  EXPECT_EQ(frame[1], 0);
  const size_t last = frame.size() - 4;
  EXPECT_EQ(frame[last], 0);
  EXPECT_EQ(frame[last + 1], 255);
  EXPECT_EQ(frame[last + 3], 255);
}

TEST(GLSurfaceHeadless, ScreenFileMirrorsFramesAtomicallyAndAtExit) {
  test::ScratchDir scratch;
  const std::string dir = scratch.path();
  SurfaceSettings settings;
  settings.screenFile = dir + "/screen.png";
  settings.frameLimit = 3;
  std::string error;
  auto surface = GLSurface::create(settings, 32, 48, &error);
  ASSERT_TRUE(surface) << error;
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());
  clearTo(0.0f, 0.0f, 1.0f);
  surface->present();  // the first frame is written at once
  test::PngPixels png;
  ASSERT_TRUE(test::readPng(settings.screenFile, &png));
  EXPECT_EQ(png.width, 32);
  EXPECT_EQ(png.height, 48);
  EXPECT_EQ(png.at(5, 5)[2], 255);
  // Frames within the next quarter second are not written ...
  clearTo(1.0f, 1.0f, 0.0f);
  surface->present();
  EXPECT_FALSE(surface->frameLimitReached());
  clearTo(1.0f, 0.0f, 1.0f);
  surface->present();
  EXPECT_TRUE(surface->frameLimitReached());
  // ... but the last one is, when the surface goes.
  surface.reset();
  ASSERT_TRUE(test::readPng(settings.screenFile, &png));
  EXPECT_EQ(png.at(31, 47)[0], 255);
  EXPECT_EQ(png.at(31, 47)[1], 0);
  EXPECT_EQ(png.at(31, 47)[2], 255);
  EXPECT_EQ(countFiles(dir), 1) << "no temporary file is left behind";
}

TEST(GLSurfaceHeadless, RunLoopClosesAtTheFrameLimit) {
  SurfaceSettings settings;
  settings.frameLimit = 4;
  std::string error;
  auto surface = GLSurface::create(settings, 8, 8, &error);
  ASSERT_TRUE(surface) << error;
  FixedStepClock clock;
  RunLoop loop(&clock);
  loop.setSurfaceSource([&surface] { return surface.get(); });
  int ticks = 0;
  DisplayLink link([&] {
    ++ticks;
    surface->present();
  });
  link.addToRunLoop(&loop);
  int backgrounds = 0;
  loop.onEnterBackground = [&] { ++backgrounds; };
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(backgrounds, 1) << "the end of a headless run is a close: the background step runs";
}

// The window's focus and life-cycle go out as the application's active
// state, each change once, and every way out of the loop posts its end.
TEST(GLSurfaceHeadless, RunLoopPostsTheApplicationsActiveStateAndItsEnd) {
  SurfaceSettings settings;
  std::string error;
  auto surface = GLSurface::create(settings, 8, 8, &error);
  ASSERT_TRUE(surface) << error;
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  FixedStepClock clock;
  RunLoop loop(&clock);
  loop.setSurfaceSource([&surface] { return surface.get(); });
  std::string steps;
  loop.onEnterBackground = [&] { steps += "B"; };
  loop.onEnterForeground = [&] { steps += "F"; };
  NotificationCenter* center = NotificationCenter::defaultCenter();
  const int tokens[] = {
      center->addObserver(RunLoop::kWillResignActiveNotification, [&](const Notification&) { steps += "r"; }),
      center->addObserver(RunLoop::kDidBecomeActiveNotification, [&](const Notification&) { steps += "a"; }),
      center->addObserver(RunLoop::kWillTerminateNotification, [&](const Notification&) { steps += "T"; })};
  auto push = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  for (Uint8 what : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
                     SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_RESTORED,
                     SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_CLOSE}) {
    push(what);
  }
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(steps, "rarBFarBT") << "focus lost and back; minimised (focus meanwhile ignored) and restored; closed";

  // A quit from the game ends the run as well.
  steps.clear();
  loop.performOnNextTurn([&] { loop.quit(3); });
  EXPECT_EQ(loop.run(), 3);
  EXPECT_EQ(steps, "T");
  for (int token : tokens) center->removeObserver(token);
}

// A finger's place comes normalised to the window; it becomes pixels of the
// surface whose events are taken, not of a view made or resized since (a
// spare view, an old view laid out after a switch).
TEST(GLSurfaceHeadless, FingersTurnIntoPixelsOfTheSurfaceShown) {
  EventSource::shared()->reset();
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  std::string error;
  SurfaceSettings settings;
  auto shown = GLSurface::create(settings, 100, 200, &error);
  ASSERT_TRUE(shown) << error;
  const struct {
    const char* name;
    bool resizeOther;
  } cases[] = {{"another made", false}, {"another resized", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = GLSurface::create(settings, 50, 50, &error);
    ASSERT_TRUE(other) << error;
    if (c.resizeOther) {
      shown->makeCurrent();
      ASSERT_TRUE(shown->resize(100, 200, &error)) << error;
      other->makeCurrent();
      ASSERT_TRUE(other->resize(40, 40, &error)) << error;
    }
    for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
      SDL_Event e{};
      e.type = type;
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = 3;
      e.tfinger.x = 0.5f;
      e.tfinger.y = 0.5f;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    shown->pollEvents([](WindowEvent) {});
    const std::vector<TouchBatch> batches = EventSource::shared()->takeTouches(0);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_FLOAT_EQ(batches[0].points.at(0).x, 50.0f);
    EXPECT_FLOAT_EQ(batches[0].points.at(0).y, 100.0f);
  }
  EventSource::shared()->reset();
}

TEST(GLSurfaceHeadless, ResizeToAnEmptySurfaceIsReportedIncomplete) {
  SurfaceSettings settings;
  std::string error;
  auto surface = GLSurface::create(settings, 8, 8, &error);
  ASSERT_TRUE(surface) << error;
  EXPECT_FALSE(surface->resize(0, 0, &error));
  EXPECT_FALSE(surface->isComplete());
  EXPECT_TRUE(surface->lastFrame().empty());
  EXPECT_TRUE(surface->resize(16, 8, &error)) << error;
  EXPECT_TRUE(surface->isComplete());
  EXPECT_EQ(surface->lastFrame().size(), size_t(16 * 8 * 4));
}

TEST(ImageEncoder, RefusesBadInputAndUnwritablePlaces) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  std::string error;
  EXPECT_FALSE(ImageEncoder::writePng("/tmp/x.png", 0, 1, pixel, &error));
  EXPECT_FALSE(ImageEncoder::writePng("/nonexistent-dir/x.png", 1, 1, pixel, &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
}

// The window's checks; run in a child process so SDL's process-wide state
// (and what its libraries keep until exit) stays out of the other tests.
void checkWindowBackend() {
  std::string error;
  SurfaceSettings settings;
  settings.backend = VideoBackend::Window;
  auto surface = GLSurface::create(settings, 540, 960, &error);
  ASSERT_TRUE(surface) << error;
  EXPECT_EQ(surface->backend(), VideoBackend::Window);
  EXPECT_EQ(surface->width(), 540);
  EXPECT_EQ(surface->height(), 960);
  EXPECT_EQ(surface->framebuffer(), 0u);
  EXPECT_TRUE(surface->isComplete());
  surface->setKeepLastFrame(true);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  clearTo(1.0f, 0.5f, 0.0f);
  surface->present();
  const auto frame = surface->lastFrame();
  ASSERT_EQ(frame.size(), size_t(540 * 960 * 4));
  EXPECT_EQ(frame[0], 255);
  EXPECT_NEAR(frame[1], 128, 1);
  EXPECT_EQ(frame[2], 0);

  // Life-cycle: the window's own events reach the run loop's steps.
  FixedStepClock clock;
  RunLoop loop(&clock);
  loop.setSurfaceSource([&surface] { return surface.get(); });
  std::string steps;
  loop.onEnterBackground = [&] { steps += "B"; };
  loop.onEnterForeground = [&] { steps += "F"; };
  const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  auto push = [&](Uint8 what) { pushWindowEvent(id, what); };
  push(SDL_WINDOWEVENT_MINIMIZED);
  push(SDL_WINDOWEVENT_RESTORED);
  push(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(steps, "BFB") << "closing runs the background step before the loop ends";
  surface.reset();

  // No depth buffer asked for: none.
  SurfaceBuffers buffers;
  buffers.depthStencil = false;
  surface = GLSurface::create(settings, 60, 40, &error, buffers);
  ASSERT_TRUE(surface) << error;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(stencil, 0);
  surface.reset();
}

// A second window let go of while the first one's context is current (a
// view the director no longer shows): the first stays current, GL answers in
// it, and a window made afterwards shares with it.
void checkWindowContextsStay() {
  std::string error;
  SurfaceSettings settings;
  settings.backend = VideoBackend::Window;
  auto first = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(first) << error;
  auto second = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(first->makeCurrent());
  second.reset();
  EXPECT_TRUE(first->isCurrent());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  EXPECT_NE(texture, 0u) << "no context is current";
  glBindTexture(GL_TEXTURE_2D, texture);
  auto third = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(third) << error;
  ASSERT_TRUE(third->makeCurrent());
  EXPECT_EQ(glIsTexture(texture), GL_TRUE) << "the window made afterwards does not share";
}

// A window let go of while a headless context is current (made after the
// window, behind the window system's back): the headless one stays current.
void checkHeadlessStaysAfterAWindow() {
  std::string error;
  SurfaceSettings settings;
  settings.backend = VideoBackend::Window;
  auto window = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(window) << error;
  auto headless = GLSurface::create(SurfaceSettings(), 32, 32, &error);
  ASSERT_TRUE(headless) << error;
  ASSERT_TRUE(headless->isCurrent());
  window.reset();
  EXPECT_TRUE(headless->isCurrent());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  EXPECT_NE(texture, 0u) << "no context is current";
  glDeleteTextures(1, &texture);
}

// Two windows: the loop follows the second (the director's); the first
// (an old view a holder keeps) is minimised, restored and closed by the
// window manager. None of it reaches the game's life cycle, while the same
// events of the followed window do.
void checkOnlyTheFollowedWindowsEventsCount() {
  std::string error;
  SurfaceSettings settings;
  settings.backend = VideoBackend::Window;
  auto old = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(old) << error;
  const Uint32 oldId = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  auto shown = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(shown) << error;
  const Uint32 shownId = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_NE(oldId, shownId);
  FixedStepClock clock;
  RunLoop loop(&clock);
  loop.setSurfaceSource([&shown] { return shown.get(); });
  std::string steps;
  loop.onEnterBackground = [&] { steps += "B"; };
  loop.onEnterForeground = [&] { steps += "F"; };
  const auto push = pushWindowEvent;
  EventSource::shared()->pump();
  EventSource::shared()->takeWindowEvents();
  push(oldId, SDL_WINDOWEVENT_MINIMIZED);
  push(oldId, SDL_WINDOWEVENT_RESTORED);
  push(oldId, SDL_WINDOWEVENT_CLOSE);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = oldId;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = click.button.y = 10;
  SDL_PushEvent(&click);
  loop.runOnce();
  EXPECT_EQ(steps, "") << "the old window's events reached the game";
  EXPECT_FALSE(loop.isQuitting()) << "closing the old window ended the game";
  EXPECT_EQ(EventSource::shared()->liveTouchCount(), 0u) << "a click on the old window touched the game";
  push(shownId, SDL_WINDOWEVENT_MINIMIZED);
  push(shownId, SDL_WINDOWEVENT_CLOSE);
  loop.runOnce();
  EXPECT_EQ(steps, "B");
  EXPECT_TRUE(loop.isQuitting());
}

// A press (mouse or finger) as the window system sends it to window `id`.
void pushPress(Uint32 id, bool finger, bool down, int x) {
  SDL_Event e{};
  if (finger) {
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.windowID = id;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 1;
    e.tfinger.x = e.tfinger.y = x / 64.0f;
  } else {
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = e.button.y = x;
  }
  SDL_PushEvent(&e);
}

// The shown window changes while a button or finger is down on the one
// before: its end comes from a window left out, so the touch is cancelled
// with the switch, and the next press on the window shown is a new touch.
void checkTouchesOfTheWindowLeftAreCancelled() {
  std::string error;
  SurfaceSettings settings;
  settings.backend = VideoBackend::Window;
  auto before = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(before) << error;
  auto shown = GLSurface::create(settings, 64, 64, &error);
  ASSERT_TRUE(shown) << error;
  EventSource* source = EventSource::shared();
  for (const bool finger : {false, true}) {
    SCOPED_TRACE(finger ? "a finger" : "the mouse");
    before->pumpEvents();
    source->takeTouches(0);
    pushPress(before->eventWindow(), finger, true, 10);
    before->pumpEvents();
    ASSERT_EQ(source->takeTouches(0).size(), 1u);
    pushPress(before->eventWindow(), finger, false, 10);
    shown->pumpEvents();
    std::vector<TouchBatch> batches = source->takeTouches(0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].phase, TouchPhase::Cancel);
    EXPECT_EQ(source->liveTouchCount(), 0u);
    pushPress(shown->eventWindow(), finger, true, 20);
    pushPress(shown->eventWindow(), finger, false, 20);
    shown->pumpEvents();
    batches = source->takeTouches(0);
    ASSERT_EQ(batches.size(), 2u) << "the press on the window shown";
    EXPECT_EQ(batches[0].phase, TouchPhase::Down);
    EXPECT_EQ(batches[1].phase, TouchPhase::Up);
  }
}

// The window backend, on a virtual X display.
TEST(GLSurfaceWindow, DrawsAFrameAndReadsItBackUnderXvfb) {
  test::checkOnVirtualDisplay([] {
    checkWindowBackend();
    checkWindowContextsStay();
    checkHeadlessStaysAfterAWindow();
    checkOnlyTheFollowedWindowsEventsCount();
    checkTouchesOfTheWindowLeftAreCancelled();
  });
}

}  // namespace
}  // namespace host
}  // namespace vane

namespace vane {
namespace host {
namespace {

TEST(GLSurfaceHeadless, ClosingOneSurfaceLeavesAnotherDrawing) {
  SurfaceSettings settings;
  std::string error;
  auto first = GLSurface::create(settings, 8, 8, &error);
  ASSERT_TRUE(first) << error;
  auto second = GLSurface::create(settings, 8, 8, &error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(second->makeCurrent());
  first.reset();  // shares the display with the second
  glBindFramebuffer(GL_FRAMEBUFFER, second->framebuffer());
  clearTo(0.0f, 0.0f, 1.0f);
  second->present();
  const auto frame = second->lastFrame();
  ASSERT_EQ(frame.size(), size_t(8 * 8 * 4));
  EXPECT_EQ(frame[2], 255);
}

}  // namespace
}  // namespace host
}  // namespace vane

namespace vane {
namespace host {
namespace {

// A window the window system resizes: its frame is gone after presenting
// (only a copy read before the swap is kept), and its size follows whatever
// it is given. Drawn for real into a headless surface's framebuffer.
class ResizedWindow : public GLSurface {
 public:
  ResizedWindow(const SurfaceSettings& settings, std::unique_ptr<GLSurface> drawable)
      : GLSurface(settings, drawable->width(), drawable->height(), SurfaceBuffers()),
        _drawable(std::move(drawable)) {}
  ~ResizedWindow() override { finishScreen(); }
  unsigned framebuffer() const override { return _drawable->framebuffer(); }
  bool makeCurrent() override { return _drawable->makeCurrent(); }
  bool resize(int width, int height, std::string* error) override {
    if (!_drawable->resize(width, height, error)) return false;
    _width = width;
    _height = height;
    return true;
  }
  bool isComplete() const override { return _drawable->isComplete(); }

 protected:
  void presentFrame() override {}
  bool keepsFrameAfterPresent() const override { return false; }

 private:
  std::unique_ptr<GLSurface> _drawable;
};

std::unique_ptr<ResizedWindow> resizedWindow(const std::string& screenFile, int width, int height) {
  std::string error;
  auto drawable = GLSurface::create(SurfaceSettings(), width, height, &error);
  EXPECT_TRUE(drawable) << error;
  if (!drawable) return nullptr;
  SurfaceSettings settings;
  settings.screenFile = screenFile;
  return std::make_unique<ResizedWindow>(settings, std::move(drawable));
}

// The frame kept at 100x100 is written at that size after the window grew
// to 300x300 before the next frame, not read at the new one.
TEST(GLSurfaceKeptFrame, IsWrittenAtTheSizeItWasReadAt) {
  test::ScratchDir scratch;
  const std::string screen = scratch.at("screen.png");
  auto window = resizedWindow(screen, 100, 100);
  ASSERT_TRUE(window);
  window->setKeepLastFrame(true);
  glBindFramebuffer(GL_FRAMEBUFFER, window->framebuffer());
  clearTo(0.0f, 1.0f, 0.0f);
  window->present();
  std::string error;
  ASSERT_TRUE(window->resize(300, 300, &error)) << error;
  ASSERT_TRUE(window->writeScreen(&error)) << error;
  test::PngPixels png;
  ASSERT_TRUE(test::readPng(screen, &png));
  EXPECT_EQ(png.width, 100);
  EXPECT_EQ(png.height, 100);
  EXPECT_EQ(png.at(99, 99)[1], 255);
  EXPECT_EQ(window->lastFrame().size(), size_t(100 * 100 * 4));
}

// A screen file that cannot be written (a folder took its place) fails the
// same way at every due write: one line, naming the file.
TEST(GLSurfaceKeptFrame, AScreenFileThatCannotBeWrittenIsSaidOnce) {
  test::ScratchDir scratch;
  const std::string screen = scratch.mkdir("screen.png");
  scratch.write("screen.png/taken", "x");
  OutputCapture capture;
  {
    auto window = resizedWindow(screen, 8, 8);
    ASSERT_TRUE(window);
    for (int frame = 0; frame < 2; ++frame) {
      glBindFramebuffer(GL_FRAMEBUFFER, window->framebuffer());
      clearTo(0.0f, 0.0f, 1.0f);
      window->present();
    }
    ASSERT_TRUE(window->lastFrame().size() > 0);
  }  // its end writes the last frame once more
  const std::string out = capture.finish().out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find(screen), std::string::npos) << out;
}

}  // namespace
}  // namespace host
}  // namespace vane
