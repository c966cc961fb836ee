#pragma once
// Steps the director's real main loop with a fixed delta on a GL view
// (headless unless asked otherwise), so tests can say "after 30 frames". Construction gives the director
// a clock of its own and a GL view; destruction ends and purges the director.
#include "engine/foundation/Director.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/GLSurface.h"

namespace vane {

class GLView;
class Scene;

namespace test {

class FrameDriver {
 public:
  explicit FrameDriver(float delta = 1.0f / 60, int width = 90, int height = 160,
                       host::VideoBackend backend = host::VideoBackend::Headless);
  ~FrameDriver();
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  Director* director() const { return _director; }
  GLView* view() const { return _view; }
  host::GLSurface* surface() const;
  host::FixedStepClock& clock() { return _clock; }
  float delta() const { return _delta; }

  // One display-link tick: the clock moves by the delta, then the main loop runs.
  void tick();
  // Ticks until `frames` more frames are drawn (the first tick after the
  // animation starts draws none); gives up after twice as many ticks and
  // returns the number drawn.
  int runFrames(int frames);
  // runWithScene and the first frame that shows it.
  void show(Scene* scene);

 private:
  float _delta;
  host::FixedStepClock _clock;
  Director* _director = nullptr;
  GLView* _view = nullptr;
};

}  // namespace test
}  // namespace vane
