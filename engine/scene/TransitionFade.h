#pragma once
// The screen change of the game: a solid colour fades in over the outgoing
// scene, the scenes swap under it, and it fades out over the incoming one.
#include "engine/foundation/Color.h"
#include "engine/scene/TransitionScene.h"

namespace vane {

class TransitionFade : public TransitionScene {
 public:
  // The tag of the colour layer while the transition runs.
  static constexpr int kFadeLayerTag = static_cast<int>(0xFADEFADE);

  // Null when the transition cannot be made (see TransitionScene::create).
  static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
  static TransitionFade* create(float duration, Scene* scene);

  // Alpha is always 0: the layer starts invisible and fades in.
  const Color4B& getFadeColor() const { return _color; }

  void onEnter() override;
  void onExit() override;

 protected:
  TransitionFade() = default;

  Color4B _color = Color4B(0, 0, 0, 0);
};

}  // namespace vane
