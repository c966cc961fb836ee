// The dotvane program: opens the window (or runs headless) and runs the game
// through its application delegate.
#include <cstdio>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/platform/host/Bundle.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "game/AppDelegate.h"
#include "game/ResourceCheck.h"

int main() {
  vane::host::SurfaceSettings settings;
  std::string error;
  if (!vane::host::GLSurface::settingsFromEnvironment(&settings, &error)) {
    std::fprintf(stderr, "dotvane: %s\n", error.c_str());
    return 1;
  }
  // A wrong folder would only show as dozens of unloadable files.
  const std::string resources = ResourceCheck::problemWith(vane::host::Bundle::resourceRoot());
  if (!resources.empty()) {
    std::fprintf(stderr, "dotvane: %s\n", resources.c_str());
    return 1;
  }
  vane::VNEAGLView::setSurfaceSettings(settings);
  AppDelegate app;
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
