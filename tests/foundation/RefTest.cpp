/*
 * Checks reference counting and the autorelease pool stack. An autorelease is a release owed at
 * the pool's clear, and objects autoreleased by destructors during a clear are paid by that same
 * clear. Pools deleted out of order take themselves off the stack, and each new object's id is one
 * above the last. Probe records its destruction through a shared int; Chain hands its pointer's
 * owed release to the pool from its destructor.
 */
#include <gtest/gtest.h>

#include "engine/foundation/Ref.h"
#include "engine/foundation/ReleasePool.h"

namespace vane {
namespace {

struct Probe : Ref {
  explicit Probe(int* deaths) : deaths(deaths) {}
  ~Probe() override { ++*deaths; }
  int* deaths;
};

// A destructor that autoreleases another object while the pool is emptied.
struct Chain : Ref {
  explicit Chain(Ref* next) : next(next) {}
  ~Chain() override {
    if (next) next->autorelease();
  }
  Ref* next;
};

TEST(ReleasePool, ObjectsOwedTwoReleasesDieAtTheClear) {
  struct Case {
    int autoreleases;
    int retains;
    int deathsAfterClear;
    unsigned countAfterClear;
  };
  // Each object starts at a count of 1. {2, 1}: two releases owed against a count of 2, so it
  // dies. {1, 1}: one release owed against 2, so it lives with 1.
  const Case cases[] = {{1, 0, 1, 0}, {2, 1, 1, 0}, {1, 1, 0, 1}};
  for (const Case& c : cases) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    for (int i = 0; i < c.autoreleases; ++i) p->autorelease();
    for (int i = 0; i < c.retains; ++i) p->retain();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(deaths, c.deathsAfterClear);
    // Survivors are released here so that no case leaks into the next.
    if (deaths == 0) {
      EXPECT_EQ(p->getReferenceCount(), c.countAfterClear);
      p->release();
    }
  }
}

TEST(ReleasePool, ObjectsAutoreleasedDuringTheClearAreReleasedByThatClear) {
  int deaths = 0;
  auto* last = new Probe(&deaths);
  // A chain three deep: each destructor autoreleases the next object.
  (new Chain(new Chain(last)))->autorelease();
  FrameReleasePool* pool = ReleasePoolStack::getInstance()->getCurrentPool();
  EXPECT_EQ(pool->getName(), "vane autorelease pool");
  pool->clear();
  EXPECT_EQ(deaths, 1);
  EXPECT_FALSE(pool->contains(last));
  EXPECT_EQ(pool->size(), 0u);
}

TEST(ReleasePool, AnObjectRetainedByTheDestructorThatAutoreleasesItSurvives) {
  int deaths = 0;
  auto* kept = new Probe(&deaths);
  kept->retain();  // held elsewhere besides the debt the destructor hands over
  (new Chain(kept))->autorelease();
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  // The clear pays the single release the destructor handed over, so only the test's retain is
  // left.
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  kept->release();
  EXPECT_EQ(deaths, 1);
}

TEST(ReleasePool, APoolDeletedOutOfOrderTakesItselfOffTheStack) {
  ReleasePoolStack* stack = ReleasePoolStack::getInstance();
  FrameReleasePool* base = stack->getCurrentPool();
  int deaths = 0;
  // Each new pool becomes current, so the Probe autoreleased next lands in inner.
  auto* outer = new FrameReleasePool("outer");
  auto* inner = new FrameReleasePool("inner");
  (new Probe(&deaths))->autorelease();
  EXPECT_EQ(inner->size(), 1u);

  delete outer;  // before the pool made after it
  EXPECT_EQ(stack->getCurrentPool(), inner);
  auto* late = new Probe(&deaths);
  late->autorelease();  // lands in the pool still alive
  EXPECT_TRUE(inner->contains(late));
  EXPECT_EQ(deaths, 0);

  delete inner;
  // Deleting inner releases both probes, and the stack falls back to the pool that was current
  // before.
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(stack->getCurrentPool(), base);
  EXPECT_FALSE(stack->isObjectInPools(late));
}

TEST(Ref, IdsAreIncreasingAndNeverReused) {
  int deaths = 0;
  auto* a = new Probe(&deaths);
  auto* b = new Probe(&deaths);
  EXPECT_EQ(b->getObjectId(), a->getObjectId() + 1);
  a->release();
  auto* c = new Probe(&deaths);
  // c gets b's id plus one even though a is gone, so freed ids are not handed out again.
  EXPECT_EQ(c->getObjectId(), b->getObjectId() + 1);
  b->release();
  c->release();
  EXPECT_EQ(deaths, 3);
}

}  // namespace
}  // namespace vane
