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
  // The folders added to the search paths, in order, for a language. A
  // language's own image folder is followed by the default one, which stands
  // in for any file the language's folder lacks.
  static std::vector<std::string> searchPathsFor(vane::DisplayLanguage language);
  // Adds them and logs each default image the language's folder lacks.
  static void addSearchPaths(vane::DisplayLanguage language);
  // The files of `root`/default/images that the language's image folder under
  // `root` lacks, sorted; none for a language that uses the default folder.
  static std::vector<std::string> missingImagesFor(const std::string& root, vane::DisplayLanguage language);
  // The C library's seed for a time of day: s * 1000 + s / 1000 in 64 bits,
  // low 32 bits kept.
  static uint32_t seedFor(long long seconds);

  // The seed of the game's draws, for a reproducible run. Unless one is
  // given, every draw comes from the system's generator.
  void setGameSeed(uint32_t seed);
  // DOTVANE_SEED: false with a message when it is set but is not a whole
  // number from 0 to 4294967295; `given` tells whether it was set.
  static bool gameSeedFromEnvironment(uint32_t* seed, bool* given, std::string* error);
  // The first scene: the brand splash.
  static vane::Scene* createFirstScene();

 private:
  bool _seedGiven = false;
  uint32_t _gameSeed = 0;
};
