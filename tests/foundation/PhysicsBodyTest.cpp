/*
 * Checks how a body joins, moves between and leaves physics worlds, and what each step does to its
 * reference count. Each test retains the new body and then clears the pool, so the test alone
 * holds a count of 1. A world holding the body adds one more.
 */
#include <gtest/gtest.h>

#include "engine/foundation/PhysicsBody.h"
#include "engine/foundation/ReleasePool.h"

namespace vane {
namespace {

TEST(PhysicsBody, RemoveFromWorldWithoutAWorldDoesNothing) {
  PhysicsBody* body = PhysicsBody::create();
  body->retain();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  body->removeFromWorld();
  EXPECT_EQ(body->getWorld(), nullptr);
  EXPECT_EQ(body->getReferenceCount(), 1u);
  body->release();
}

TEST(PhysicsBody, RemoveFromWorldLeavesTheWorldAndDropsItsReference) {
  PhysicsWorld world;
  PhysicsWorld other;
  PhysicsBody* body = PhysicsBody::create();
  body->retain();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();

  world.addBody(body);
  world.addBody(body);  // once only
  EXPECT_EQ(body->getWorld(), &world);
  EXPECT_EQ(world.getBodies().size(), 1u);
  EXPECT_EQ(body->getReferenceCount(), 2u);

  // Joining a second world takes the body out of the first, and that world's hold replaces the old
  // one, so the count stays at 2.
  other.addBody(body);  // moves
  EXPECT_TRUE(world.getBodies().empty());
  EXPECT_EQ(body->getWorld(), &other);
  EXPECT_EQ(body->getReferenceCount(), 2u);

  body->removeFromWorld();
  EXPECT_EQ(body->getWorld(), nullptr);
  EXPECT_TRUE(other.getBodies().empty());
  EXPECT_EQ(body->getReferenceCount(), 1u);
  body->release();
}

}  // namespace
}  // namespace vane
