#include "engine/scene/Scene.h"

namespace vane {

Scene* Scene::create() {
  Scene* scene = new Scene();
  if (scene->init()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

}  // namespace vane
