/*
 * Sets up the window-sized root node of the scene graph and, when it holds a physics world, hands
 * it the physics bodies of every subtree added through either addChild overload. The world is
 * owned and deleted by the scene. Without a world, adding children and updating behave as for a
 * plain Node.
 */
#include "engine/scene/Scene.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/PhysicsBody.h"

namespace vane {

Scene::Scene() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene::~Scene() { delete _physicsWorld; }

Scene* Scene::create() {
  Scene* scene = new Scene();
  if (scene->init()) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool Scene::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

std::string Scene::description() const { return formatText("<Scene | tag = %d>", _tag); }

void Scene::addChild(Node* child, int localZOrder, int tag) {
  Node::addChild(child, localZOrder, tag);
  addChildToPhysicsWorld(child);
}

void Scene::addChild(Node* child, int localZOrder, const std::string& name) {
  Node::addChild(child, localZOrder, name);
  addChildToPhysicsWorld(child);
}

// Recurses through the whole subtree, so a child added together with its descendants registers
// each body it carries; with no world it returns at once.
void Scene::addChildToPhysicsWorld(Node* child) {
  if (!_physicsWorld || !child) return;
  if (PhysicsBody* body = child->getPhysicsBody()) _physicsWorld->addBody(body);
  for (Node* grandChild : child->getChildren()) addChildToPhysicsWorld(grandChild);
}

void Scene::update(float delta) {
  Node::update(delta);
  // A world would step here; none exists in this system.
}

}  // namespace vane
