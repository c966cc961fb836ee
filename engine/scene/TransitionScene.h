#pragma once
// A scene that leads from the running scene to an incoming one over a
// duration. While the director switches to it, it takes over the two
// scenes' enter and exit steps.
#include "engine/scene/Scene.h"

namespace vane {

class TransitionScene : public Scene {
 public:
  // Autoreleased; null without an incoming scene.
  static TransitionScene* create(float duration, Scene* scene);
  bool initWithDuration(float duration, Scene* scene);

  Scene* getInScene() const { return _inScene; }
  float getDuration() const { return _duration; }

 protected:
  TransitionScene() = default;
  ~TransitionScene() override;

  Scene* _inScene = nullptr;
  float _duration = 0.0f;
};

}  // namespace vane
