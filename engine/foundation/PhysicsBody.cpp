/*
 * Keeps bodies and a world linked both ways: the world lists and retains each body, and each
 * body's _world names the one world holding it.
 */
#include "engine/foundation/PhysicsBody.h"

#include <algorithm>

namespace vane {

PhysicsBody* PhysicsBody::create() {
  auto* body = new PhysicsBody();
  body->autorelease();
  return body;
}

void PhysicsBody::removeFromWorld() {
  if (_world) _world->removeBody(this);
}

PhysicsWorld::~PhysicsWorld() {
  std::vector<PhysicsBody*> bodies;
  bodies.swap(_bodies);
  for (PhysicsBody* body : bodies) {
    body->_world = nullptr;
    body->release();
  }
}

void PhysicsWorld::addBody(PhysicsBody* body) {
  if (!body || body->_world == this) return;
  // Retained before leaving its old world, whose release might otherwise drop the body's last
  // reference.
  body->retain();
  body->removeFromWorld();
  body->_world = this;
  _bodies.push_back(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
  auto it = std::find(_bodies.begin(), _bodies.end(), body);
  if (it == _bodies.end()) return;
  _bodies.erase(it);
  body->_world = nullptr;
  body->release();
}

}  // namespace vane
