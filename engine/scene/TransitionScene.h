#pragma once
// A scene that shows the running scene and an incoming one together for a
// while, then has the director replace it by the incoming scene. While the
// director switches to and from it, it takes over the two scenes' enter and
// exit steps, and touches are off.
#include "engine/scene/Scene.h"

namespace vane {

class TransitionScene : public Scene {
 public:
  // Autoreleased; null without an incoming scene or when the incoming scene
  // is the one running.
  static TransitionScene* create(float duration, Scene* scene);
  virtual bool initWithDuration(float duration, Scene* scene);

  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  void onEnter() override;
  void onExit() override;
  void cleanup() override;

  // Shows the incoming scene in its plain transform and hands over to it at
  // the next scheduler tick.
  void finish();
  void hideOutShowIn();

  Scene* getInScene() const { return _inScene; }
  Scene* getOutScene() const { return _outScene; }
  float getDuration() const { return _duration; }
  bool isInSceneOnTop() const { return _isInSceneOnTop; }
  // Whether the director is replacing this transition by its incoming scene
  // (rather than by some other scene that interrupted it).
  bool isHandingOver() const;

 protected:
  TransitionScene() = default;
  ~TransitionScene() override;

  virtual void sceneOrder();
  void setNewScene(float dt);

  Scene* _inScene = nullptr;   // retained
  Scene* _outScene = nullptr;  // retained
  float _duration = 0.0f;
  bool _isInSceneOnTop = false;
  bool _isSendCleanupToScene = false;
  bool _hasRun = false;
};

}  // namespace vane
