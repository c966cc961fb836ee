#pragma once
// How the director drops the shared caches of the layers above it when it is
// purged, without knowing them. Each cache registers its own teardown in its
// own source file, with one line at namespace scope:
//
//   const vane::TeardownHook kTeardown(vane::TeardownStage::kSpriteFrames,
//                                      [] { SpriteFrameCache::destroyInstance(); });
//
// A cache's source file is linked whenever the cache can exist, so its hook is
// always there when there is something to drop. The purge runs the hooks by
// stage, lowest first; hooks of one stage run in the order they registered.
// A cache not in the list below picks a stage between two of them.

namespace vane {

namespace TeardownStage {
constexpr int kBitmapFonts = 100;       // bitmap-font configurations and their atlases
constexpr int kTrueType = 200;          // the TrueType library and its faces
constexpr int kImmediateDrawing = 300;  // the immediate-drawing program
constexpr int kAnimations = 400;        // the animation cache
constexpr int kSpriteFrames = 500;      // the sprite-frame cache
constexpr int kShaderPrograms = 600;    // the shader-program cache
constexpr int kProgramStates = 700;     // the program-state cache
constexpr int kFiles = 800;             // the file utilities
constexpr int kPreferences = 900;       // the preferences store
}  // namespace TeardownStage

class TeardownHook {
 public:
  using Function = void (*)();
  // Registers `teardown` at `stage`; registering one function twice keeps one.
  TeardownHook(int stage, Function teardown);

  // Runs every registered hook in order (the director's purge calls it).
  static void runAll();
};

}  // namespace vane
