#pragma once
// The game's side of the application object: sets up the view, the frame
// rate, the search paths and the random source, and runs the first scene;
// saves the round when the application goes to the background.
#include <string>
#include <vector>

#include "engine/platform/linux/Application.h"

namespace vane {
class GLView;
class Scene;
}  // namespace vane

class AppDelegate : public vane::Application {
 public:
  AppDelegate() = default;
  ~AppDelegate() override = default;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  // The design size for a platform: 1536x2048 on tablets, else 1080x1920.
  static void designSizeFor(Platform platform, float* width, float* height);
  // Gives the view its design resolution (both axes by the larger ratio,
  // the overflow cut off) and lets the device class follow its visible size.
  static void configureView(vane::GLView* view, Platform platform);
  // The folders added to the search paths, in order, for a language.
  static std::vector<std::string> searchPathsFor(vane::DisplayLanguage language);
  static void addSearchPaths(vane::DisplayLanguage language);
  // The random source's seed for a time of day: s * 1000 + s / 1000, low 32 bits.
  static uint32_t seedFor(long long seconds);
  // The first scene: the brand splash.
  static vane::Scene* createFirstScene();
};
