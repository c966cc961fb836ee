#pragma once
// The root of what the director shows: a window-sized node that is its own
// scene. It could carry a physics world; none is ever created, so the
// physics steps do nothing.
#include <string>

#include "engine/scene/Node.h"

namespace vane {

class PhysicsWorld;

class Scene : public Node {
 public:
  // Autoreleased; null when init fails.
  static Scene* create();

  bool init() override;
  Scene* getScene() const override { return const_cast<Scene*>(this); }
  std::string description() const override;

  using Node::addChild;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  void update(float delta) override;

  PhysicsWorld* getPhysicsWorld() const { return _physicsWorld; }

 protected:
  Scene();
  ~Scene() override;

  // Hands the bodies of a newly added subtree to the physics world.
  void addChildToPhysicsWorld(Node* child);

  PhysicsWorld* _physicsWorld = nullptr;
};

}  // namespace vane
