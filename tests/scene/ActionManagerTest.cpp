#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

namespace vane {
namespace {

using test::CountingAction;

class ActionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = new ActionManager();
    node = Node::create();
    node->retain();
  }
  void TearDown() override {
    manager->removeAllActions();
    manager->release();
    node->release();
    test::drainReleasePool();
  }
  ActionManager* manager = nullptr;
  Node* node = nullptr;
};

TEST_F(ActionManagerTest, FinishedActionsAreStoppedAndDropped) {
  CountingAction* action = CountingAction::create(2);
  action->retain();
  manager->addAction(action, node, false);
  EXPECT_EQ(node, action->getTarget());
  manager->update(0.1f);
  EXPECT_EQ(1u, manager->getNumberOfRunningActionsInTarget(node));
  manager->update(0.1f);
  EXPECT_EQ(1, action->stopped);
  EXPECT_EQ(nullptr, action->getTarget());
  EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(node));
  EXPECT_EQ(2u, action->getReferenceCount());  // ours and the release pool's
  action->release();
}

TEST_F(ActionManagerTest, PausedTargetsAreSkippedButCounted) {
  CountingAction* action = CountingAction::create(10);
  manager->addAction(action, node, true);
  manager->update(0.1f);
  EXPECT_EQ(0, action->stepped);
  EXPECT_EQ(1u, manager->getNumberOfRunningActionsInTarget(node));
  // A later action joins the entry's state.
  manager->addAction(CountingAction::create(10), node, false);
  manager->update(0.1f);
  EXPECT_EQ(0, action->stepped);
  manager->resumeTarget(node);
  manager->update(0.1f);
  EXPECT_EQ(1, action->stepped);
}

TEST_F(ActionManagerTest, LookupByTagFindsTheFirstAdded) {
  CountingAction* first = CountingAction::create(10, 3);
  manager->addAction(first, node, false);
  manager->addAction(CountingAction::create(10, 3), node, false);
  EXPECT_EQ(first, manager->getActionByTag(3, node));
  EXPECT_EQ(nullptr, manager->getActionByTag(4, node));
  manager->removeActionByTag(3, node);
  EXPECT_EQ(1u, manager->getNumberOfRunningActionsInTarget(node));
  EXPECT_NE(first, manager->getActionByTag(3, node));
}

TEST_F(ActionManagerTest, AnActionStoppingTheNextIsSafe) {
  CountingAction* first = CountingAction::create(10, 1);
  CountingAction* second = CountingAction::create(10, 2);
  CountingAction* third = CountingAction::create(10, 3);
  second->retain();
  first->onStep = [&] { manager->removeActionByTag(2, node); };
  manager->addAction(first, node, false);
  manager->addAction(second, node, false);
  manager->addAction(third, node, false);
  manager->update(0.1f);
  EXPECT_EQ(0, second->stepped);
  EXPECT_EQ(1, third->stepped);  // not skipped by the removal
  EXPECT_EQ(2u, second->getReferenceCount());  // ours and the release pool's
  second->release();
}

TEST_F(ActionManagerTest, AnActionRemovingItselfAndItsNodeSurvivesItsStep) {
  Node* doomed = Node::create();
  doomed->retain();
  test::drainReleasePool();
  CountingAction* action = CountingAction::create(10);
  CountingAction* sibling = CountingAction::create(10);
  bool alive = true;
  action->onStep = [&] {
    manager->removeAllActionsFromTarget(doomed);
    doomed->release();  // the entry now holds the last reference
    // Still usable here: the manager keeps the action until the step returns.
    alive = action->getReferenceCount() > 0;
  };
  manager->addAction(action, doomed, false);
  manager->addAction(sibling, doomed, false);
  manager->addAction(CountingAction::create(10), node, false);
  manager->update(0.1f);
  EXPECT_TRUE(alive);
  EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(doomed));
  // The other node's entry was still stepped.
  EXPECT_EQ(1u, manager->getNumberOfRunningActionsInTarget(node));
}

TEST_F(ActionManagerTest, AnEntryKeepsItsNodeAlive) {
  Node* n = Node::create();
  manager->addAction(CountingAction::create(10), n, false);
  test::drainReleasePool();
  EXPECT_EQ(1u, n->getReferenceCount());
  manager->removeAllActionsFromTarget(n);  // destroys it
}

}  // namespace
}  // namespace vane
