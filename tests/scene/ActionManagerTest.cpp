#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SceneTestSupport.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Component.h"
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

// Runs `onDeath` when destroyed: an action's captured state whose destructor
// calls back into the manager, as a node's does.
struct CallsBackWhenDestroyed {
  explicit CallsBackWhenDestroyed(std::function<void()> onDeath) : onDeath(std::move(onDeath)) {}
  ~CallsBackWhenDestroyed() { onDeath(); }
  std::function<void()> onDeath;
};

// A component whose removal hook runs `onRemoved` ("stop the others when the
// enemy goes").
class HookComponent : public Component {
 public:
  static HookComponent* create(std::function<void()> onRemoved) {
    auto* c = new HookComponent();
    c->_onRemoved = std::move(onRemoved);
    c->autorelease();
    return c;
  }
  void onRemove() override { _onRemoved(); }

 private:
  std::function<void()> _onRemoved;
};

// A node held only by the manager, which goes when the manager lets it go;
// its component then stops the actions of the node listed after it.
TEST_F(ActionManagerTest, ANodeFreedByTheManagerMayStopOtherNodesActions) {
  struct Case {
    const char* name;
    bool endsByItself;  // its one action ends in the update; else removeAllActions
  };
  const Case cases[] = {{"the node's last action ends in update", true}, {"removeAllActions", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node* doomed = Node::create();
    Node* next = Node::create();
    doomed->addComponent(HookComponent::create([this, next] { manager->removeAllActionsFromTarget(next); }));
    manager->addAction(CountingAction::create(c.endsByItself ? 1 : 10), doomed, false);
    CountingAction* nextAction = CountingAction::create(10);
    manager->addAction(nextAction, next, false);
    manager->addAction(CountingAction::create(10), node, false);
    test::drainReleasePool();  // the manager holds both nodes alone now
    if (c.endsByItself) {
      manager->update(0.1f);
    } else {
      manager->removeAllActions();
    }
    EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(next));
    EXPECT_EQ(c.endsByItself ? 1u : 0u, manager->getNumberOfRunningActionsInTarget(node));
    manager->removeAllActions();
  }
}

// An action whose captured state, destroyed when the manager lets the action
// go, removes actions of the same node again.
TEST_F(ActionManagerTest, AnActionDestroyedByARemovalMayRemoveAgain) {
  struct Case {
    const char* name;
    std::function<void(ActionManager*, Node*, Action*)> removal;
  };
  const Case cases[] = {
      {"removeAction", [](ActionManager* m, Node*, Action* a) { m->removeAction(a); }},
      {"removeActionByTag", [](ActionManager* m, Node* n, Action*) { m->removeActionByTag(7, n); }},
      {"removeAllActionsFromTarget", [](ActionManager* m, Node* n, Action*) { m->removeAllActionsFromTarget(n); }},
      {"removeAllActions", [](ActionManager* m, Node*, Action*) { m->removeAllActions(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int destroyed = 0;
    CountingAction* held = CountingAction::create(10, 7);
    held->onStep = [capture = std::make_shared<CallsBackWhenDestroyed>([this, &destroyed] {
                      ++destroyed;
                      manager->removeAllActionsFromTarget(node);
                    })] {};
    manager->addAction(held, node, false);
    manager->addAction(CountingAction::create(10), node, false);
    test::drainReleasePool();  // the manager holds the action alone
    c.removal(manager, node, held);
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(node));
  }
}

TEST_F(ActionManagerTest, UpdateFromInsideAStepIsRefused) {
  CountingAction* action = CountingAction::create(10);
  action->onStep = [this] { manager->update(0.1f); };
  manager->addAction(action, node, false);
  manager->update(0.1f);
  EXPECT_EQ(1, action->stepped);
  EXPECT_EQ(1u, manager->getUpdateCount());
}

// A manager held only by its owner, which lets it go from an action's step:
// the manager lives until its update ends and steps what follows.
TEST_F(ActionManagerTest, AManagerReleasedByItsOwnActionKeepsItselfUntilTheUpdateEnds) {
  auto* own = new ActionManager();
  CountingAction* first = CountingAction::create(10);
  first->onStep = [own] { own->release(); };
  CountingAction* later = CountingAction::create(10);
  later->retain();
  own->addAction(first, node, false);
  own->addAction(later, node, false);
  own->update(0.1f);
  EXPECT_EQ(1, later->stepped);
  later->release();
}

// The pause is read once per node and update: an action that pauses its
// node lets the node's turn finish; from the next update none steps.
TEST_F(ActionManagerTest, AnActionThatPausesItsNodeEndsItsStepsFromTheNextUpdate) {
  CountingAction* pauser = CountingAction::create(10);
  CountingAction* after = CountingAction::create(10);
  after->retain();
  pauser->onStep = [this] { manager->pauseTarget(node); };
  manager->addAction(pauser, node, false);
  manager->addAction(after, node, false);
  manager->update(0.1f);
  EXPECT_EQ(1, after->stepped);
  manager->update(0.1f);
  EXPECT_EQ(1, pauser->stepped);
  EXPECT_EQ(1, after->stepped);
  after->release();
}

}  // namespace
}  // namespace vane
