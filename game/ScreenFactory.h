#pragma once
// The two-step making of a screen: a fresh layer is initialised and
// autoreleased (released when its init fails), and a scene holds one under
// the screen's tag.
#include "engine/scene/Scene.h"

// Takes a layer just made with new (null allowed); null when init fails.
template <class Layer>
Layer* initAutoreleased(Layer* fresh) {
  if (fresh && fresh->init()) {
    fresh->autorelease();
    return fresh;
  }
  if (fresh) fresh->release();  // the only reference: the layer goes
  return nullptr;
}

// A scene holding a new layer at z 0 under `tag`.
template <class Layer>
vane::Scene* sceneHolding(int tag) {
  vane::Scene* scene = vane::Scene::create();
  Layer* layer = Layer::create();
  if (scene && layer) scene->addChild(layer, 0, tag);
  return scene;
}
