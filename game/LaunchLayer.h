#pragma once
// The brand splash, the first screen: it loads the brand image in the
// background, lets it drop in, then sets up the sound from the player's
// settings and asks for the sign-in to the game service. It hands over to the
// start screen on the first of the sign-in answer (either event) and a wait of
// 3 s after the sound set-up, and only once: later answers do nothing.
#include <memory>

#include "engine/scene/LayerColor.h"

namespace vane {
class Scene;
}  // namespace vane

class ScreenResources;

class LaunchLayer : public vane::LayerColor {
 public:
  static constexpr int kSceneTag = 101;
  static constexpr int kBrandTag = 0;
  static constexpr const char* kBrandImage = "brand.png";
  static constexpr const char* kConnectedEvent = "onGameServiceConnected";
  static constexpr const char* kConnectionFailedEvent = "onGameServiceConnectionFailed";
  // The brand drops this far from above its place.
  static constexpr float kBrandDrop = 200.0f;
  static constexpr float kBrandDelay = 0.5f;
  static constexpr float kBrandDuration = 1.5f;
  // How long the screen waits for the sign-in answer.
  static constexpr float kSignInWait = 3.0f;

  // Where the screen is in its life, in order.
  enum class Stage { Loading, Brand, WaitingForSignIn, Leaving };

  // Autoreleased; null when initialisation fails.
  static LaunchLayer* create();
  // A scene holding a new launch screen at z 0 under kSceneTag.
  static vane::Scene* createScene();

  bool init() override;
  void onEnter() override;
  void onExit() override;

  void showBrand();
  void onBrandShown();
  void setUpSoundAndSignIn();
  // The change to the start screen; only the first call does anything.
  void leave();

  Stage getStage() const { return _stage; }
  // Where the brand lands.
  static float brandLandingY(float originY, float visibleHeight) { return originY + visibleHeight / 2 + 240; }

 protected:
  LaunchLayer();
  ~LaunchLayer() override;

 private:
  Stage _stage = Stage::Loading;
  std::unique_ptr<ScreenResources> _resources;
};
