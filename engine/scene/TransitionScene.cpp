#include "engine/scene/TransitionScene.h"

namespace vane {

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
  auto* transition = new TransitionScene();
  if (transition->initWithDuration(duration, scene)) {
    transition->autorelease();
    return transition;
  }
  delete transition;
  return nullptr;
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
  if (!scene || !Scene::init()) return false;
  _duration = duration;
  _inScene = scene;
  _inScene->retain();
  return true;
}

TransitionScene::~TransitionScene() { safeRelease(_inScene); }

}  // namespace vane
