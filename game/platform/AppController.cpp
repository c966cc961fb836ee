#include "game/platform/AppController.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/AudioFacade.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ControlBytes.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/DisplayConnection.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/Screen.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/UserDefault.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/host/Bundle.h"
#include "game/AppDelegate.h"
#include "game/ResourceCheck.h"
#include "game/platform/ContainerViewController.h"
#include "game/platform/RootViewController.h"

bool AppController::parseArguments(int argc, const char* const* argv, Options* options, std::string* error) {
  *options = Options();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tablet") == 0) {
      options->tablet = true;
    } else {
      *error = std::string("unknown option \"") + argv[i] + "\" (the only option is --tablet)";
      return false;
    }
  }
  return true;
}

int AppController::main(int argc, const char* const* argv) {
  // From the first moment: a termination signal during the start is noted
  // and closes the game at the run loop's first turn, as one during play
  // does. The handling stays on through the exit, so a second signal cannot
  // cut the saving short.
  vane::host::RunLoop::catchTerminationSignals(true);
  Options options;
  vane::host::SurfaceSettings settings;
  uint32_t seed = 0;
  bool seedGiven = false;
  std::string error;
  if (!parseArguments(argc, argv, &options, &error) ||
      !vane::host::GLSurface::settingsFromEnvironment(&settings, &error) ||
      !AppDelegate::gameSeedFromEnvironment(&seed, &seedGiven, &error)) {
    // The error quotes arguments and settings as given: no control byte reaches the terminal.
    std::fprintf(stderr, "dotvane: %s\n", vane::escapeControlBytes(error).c_str());
    return 1;
  }
  // A wrong folder would only show as dozens of unloadable files.
  const std::string resources = ResourceCheck::problemWith(vane::host::Bundle::resourceRoot());
  if (!resources.empty()) {
    std::fprintf(stderr, "dotvane: %s\n", vane::escapeControlBytes(resources).c_str());
    return 1;
  }
  vane::host::Screen::setIdiom(options.tablet ? vane::host::Screen::Idiom::Tablet : vane::host::Screen::Idiom::Phone);

  AppDelegate app;
  if (seedGiven) app.setGameSeed(seed);
  // The window system gone from under the game, from the moment the window
  // opens: as closing the window does, the round (once the game has shown a
  // screen) is saved and the audio device closed, but the process ends at
  // once (the broken connection cannot be used again).
  vane::host::DisplayConnection::setLastWords([&app] {
    if (vane::Director::getInstance()->getRunningScene()) app.applicationDidEnterBackground();
    const bool saved = vane::UserDefault::getInstance()->flush();
    if (!saved) {
      vane::log("the preferences could not all be written at exit: the changes not written are lost (exit code %d)",
                kExitNotSaved);
    }
    vanesound::AudioFacade::end();
    return saved ? 0 : kExitNotSaved;
  });
  vane::VNEAGLView::setSurfaceSettings(settings);
  vane::VNEAGLView* eagl = vane::VNEAGLView::viewWithFrame(
      vane::GLView::mainScreenBounds(), vane::kEAGLColorFormatRGBA8, vane::kDepthFormat24Stencil8);
  if (!eagl) {
    std::fprintf(stderr, "dotvane: the window's OpenGL ES view could not be made\n");
    vane::host::DisplayConnection::setLastWords(nullptr);
    return 1;
  }
  // The view shows in the content controller, inside the container, which
  // observes the game's service requests before the game can make any.
  RootViewController root;
  root.setView(eagl);
  ContainerViewController container(&root);
  container.loadView();
  vane::Director* director = vane::Director::getInstance();
  director->setOpenGLView(vane::GLView::createWithEAGLView(eagl));
  // The window's first layout, once the launch has returned: the view takes
  // the container's bounds, lays out its buffers and draws a frame at once.
  vane::VNDirectorCaller::getRunLoop()->performOnNextTurn([&container] { container.layoutWindow(); });

  int code = app.run();
  vane::host::DisplayConnection::setLastWords(nullptr);
  // Every setter writes through; this writes what a failed write left behind.
  if (!vane::UserDefault::getInstance()->flush()) {
    vane::log("the preferences could not all be written at exit: the changes not written are lost (exit code %d)",
              kExitNotSaved);
    if (code == 0) code = kExitNotSaved;
  }
  // Every way out comes here: the device is closed, so what it wrote is
  // finished. The engine goes while the director, whose scheduler it
  // leaves, is still there.
  vane::host::DisplayConnection::setLastWords(nullptr);
  vanesound::AudioFacade::end();
  // Purging the director closes the surface, which writes its last screen.
  root.setView(nullptr);
  director->end();
  director->mainLoop();
  return code;
}
