// The dotvane program: opens the window (or runs headless) and runs the
// frame loop. The game's screens arrive with the game's application delegate;
// until then an empty scene goes through the loop.
#include <cstdio>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Scene.h"

namespace {

class EmptySceneApp : public vane::Application {
 public:
  bool applicationDidFinishLaunching() override {
    vane::Director* director = vane::Director::getInstance();
    director->setAnimationInterval(1.0 / 60);
    director->runWithScene(vane::Scene::create());
    return true;
  }
  void applicationDidEnterBackground() override { vane::Director::getInstance()->stopAnimation(); }
  void applicationWillEnterForeground() override { vane::Director::getInstance()->startAnimation(); }
};

}  // namespace

int main() {
  vane::host::SurfaceSettings settings;
  std::string error;
  if (!vane::host::GLSurface::settingsFromEnvironment(&settings, &error)) {
    std::fprintf(stderr, "dotvane: %s\n", error.c_str());
    return 1;
  }
  vane::VNEAGLView::setSurfaceSettings(settings);
  EmptySceneApp app;
  vane::VNEAGLView* eagl = vane::VNEAGLView::viewWithFrame(
      vane::GLView::mainScreenBounds(), vane::kEAGLColorFormatRGBA8, vane::kDepthFormat24Stencil8);
  vane::Director::getInstance()->setOpenGLView(vane::GLView::createWithEAGLView(eagl));
  const int code = app.run();
  // Purging the director closes the surface, which writes its last screen.
  vane::Director* director = vane::Director::getInstance();
  director->end();
  director->mainLoop();
  return code;
}
