#pragma once
// The physics hooks a node carries. Nothing in the game creates a body or a
// world, so a node's body pointer stays null; the hooks keep the node's
// life-cycle code whole for when one is attached.
#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

class PhysicsWorld;

class PhysicsBody : public Ref {
 public:
  static PhysicsBody* create();

  PhysicsWorld* getWorld() const { return _world; }
  // Asks the body's world, if it has one, to remove the body.
  void removeFromWorld();

 protected:
  PhysicsBody() = default;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* _world = nullptr;
};

// Holds a reference to each of its bodies.
class PhysicsWorld {
 public:
  PhysicsWorld() = default;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  ~PhysicsWorld();

  // A body already in another world moves to this one.
  void addBody(PhysicsBody* body);
  void removeBody(PhysicsBody* body);
  const std::vector<PhysicsBody*>& getBodies() const { return _bodies; }

 private:
  std::vector<PhysicsBody*> _bodies;
};

}  // namespace vane
