// The action manager, stepped through the scheduler's update as in a frame:
// ordering, pausing, lookups, and removal while actions are being stepped.
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"

namespace vane {
namespace {

using test::ActionFixture;
using test::ProbeAction;
using test::WatchedNode;
using Log = std::vector<std::string>;

// Adds a log shared by every probe made through probe; frame clears it, runs one scheduler tick
// and turns the update lines into step order.
class ActionManagerFrameTest : public ActionFixture {
 protected:
  // A probe of an hour, so it runs for the whole test.
  ProbeAction* probe(const std::string& name, bool* destroyed = nullptr) {
    // At 0.1 s a frame, 3600 s gives a progress of about 0.1 / 3600 per step, so no probe reaches
    // 1 and stops during a test.
    return ProbeAction::create(name, 3600, &log, destroyed);
  }
  // The names stepped in the last frame, in order.
  Log frame(float dt = 0.1f) {
    // Clearing first drops the ":start" lines that runAction logged before the frame, so only this
    // tick's lines are kept.
    log.clear();
    tick(dt);
    Log updates;
    for (const std::string& line : log) {
      // Only update lines contain ":u"; the name is cut at the first colon, so "o1:u2.77778e-05"
      // becomes "o1".
      if (line.find(":u") != std::string::npos) updates.push_back(line.substr(0, line.find(':')));
    }
    return updates;
  }
  Log log;
};

// The start lines follow the runAction calls, but a frame steps node by node in the order each
// node got its first action: other got o1 before node got n1, so o2 is stepped before n1.
TEST_F(ActionManagerFrameTest, StepsNodesInTheOrderTheyFirstGotActions) {
  Node* other = makeNode();
  parent->addChild(other);
  other->runAction(probe("o1"));
  node->runAction(probe("n1"));
  other->runAction(probe("o2"));
  EXPECT_EQ((Log{"o1:start", "n1:start", "o2:start"}), log);
  EXPECT_EQ((Log{"o1", "o2", "n1"}), frame());
  other->cleanup();
}

// Each case sets one action's step to remove another. Removing itself or an earlier action still
// leaves a, b and c all stepped, because a and b were stepped before the removal. Removing the
// next or a later action drops only that one from the frame.
TEST_F(ActionManagerFrameTest, RemovalDuringAStepSkipsNothing) {
  struct Case {
    const char* name;
    int remover;  // index of the action whose step removes
    int removed;  // index of the action it removes
    Log expected;
  };
  const Case cases[] = {
      {"itself, first", 0, 0, {"a", "b", "c"}},
      {"itself, middle", 1, 1, {"a", "b", "c"}},
      {"an earlier one", 2, 0, {"a", "b", "c"}},
      {"the next one", 0, 1, {"a", "c"}},
      {"a later one", 0, 2, {"a", "b"}},
  };
  for (const Case& c : cases) {
    bool destroyed[3] = {false, false, false};
    ProbeAction* actions[3] = {probe("a", &destroyed[0]), probe("b", &destroyed[1]), probe("c", &destroyed[2])};
    for (ProbeAction* a : actions) node->runAction(a);
    // From here on, the manager's entry is the probes' only owner, so destroyed[] shows that the
    // removal let go of the action.
    drain();
    ProbeAction* removed = actions[c.removed];
    // onStep runs after the interval timing has logged the update, so the remover is already in
    // this frame's list when it removes.
    actions[c.remover]->onStep = [this, removed] { manager->removeAction(removed); };
    EXPECT_EQ(c.expected, frame()) << c.name;
    EXPECT_TRUE(destroyed[c.removed]) << c.name;
    EXPECT_EQ(2u, node->getNumberOfRunningActions()) << c.name;
    // Clears the node for the next case, which makes three new probes.
    node->stopAllActions();
  }
}

// a's step stops b before b's turn, so b is never stepped. Since the drain, the manager was b's
// only owner, so stopping b destroys it.
TEST_F(ActionManagerFrameTest, StoppingTheNextActionByTagReleasesItUnstepped) {
  bool destroyed = false;
  ProbeAction* first = probe("a");
  ProbeAction* second = probe("b", &destroyed);
  second->setTag(5);
  node->runAction(first);
  node->runAction(second);
  drain();
  first->onStep = [this] { node->stopActionByTag(5); };
  EXPECT_EQ((Log{"a"}), frame());
  EXPECT_TRUE(destroyed);
}

// The action added during a's step to the node being stepped is stepped later in the same frame.
// The flag stops a second "late" from being added in the next frame, where both actions are
// stepped again.
TEST_F(ActionManagerFrameTest, ActionAddedToTheCurrentNodeRunsInTheSameFrame) {
  ProbeAction* first = probe("a");
  node->runAction(first);
  bool added = false;
  first->onStep = [this, &added] {
    if (!added) node->runAction(probe("late"));
    added = true;
  };
  EXPECT_EQ((Log{"a", "late"}), frame());
  EXPECT_EQ((Log{"a", "late"}), frame());
}

// other has no entry until a's step runs; the entry created mid-update is still reached in the
// same frame, after node's.
TEST_F(ActionManagerFrameTest, NodeGivenActionsDuringTheUpdateIsSteppedInIt) {
  Node* other = makeNode();
  parent->addChild(other);
  ProbeAction* first = probe("a");
  node->runAction(first);
  bool added = false;
  first->onStep = [this, &added, other] {
    if (!added) other->runAction(probe("other"));
    added = true;
  };
  EXPECT_EQ((Log{"a", "other"}), frame());
  other->cleanup();
}

// doomed got its actions before node, so its entry is stepped first. In frame one the sequence's
// "wait" gets t = 0 and is not logged. In frame two "wait" reaches 1, the CallFunc removes doomed
// with cleanup, and "after" is stopped before its turn.
TEST_F(ActionManagerFrameTest, CallThatRemovesItsNodeKeepsTheSequenceUntilItsStepEnds) {
  bool nodeDestroyed = false, sequenceChildDestroyed = false, otherDestroyed = false;
  Node* doomed = WatchedNode::create(&nodeDestroyed);
  doomed->setActionManager(manager);
  parent->addChild(doomed);
  doomed->runAction(Sequence::create(ProbeAction::create("wait", 0.1f, nullptr, &sequenceChildDestroyed),
                                     CallFunc::create([doomed] { doomed->removeFromParentAndCleanup(true); }),
                                     nullptr));
  doomed->runAction(probe("after", &otherDestroyed));
  node->runAction(probe("n"));
  drain();  // the parent and the manager's entry hold the node now
  EXPECT_EQ((Log{"after", "n"}), frame());
  EXPECT_EQ((Log{"n"}), frame());  // the call removed the node mid-frame
  EXPECT_TRUE(nodeDestroyed);
  EXPECT_TRUE(sequenceChildDestroyed);
  EXPECT_TRUE(otherDestroyed);
}

// other never entered a running parent, so its action is added paused. It is counted but not
// stepped until addChild enters it, and node->pause() and resume() switch node's steps off and on.
TEST_F(ActionManagerFrameTest, PausedNodeIsSkippedButItsActionsCount) {
  Node* other = makeNode();  // not running: its actions wait
  ProbeAction* waiting = probe("w");
  other->runAction(waiting);
  node->runAction(probe("n"));
  EXPECT_TRUE(manager->isTargetPaused(other));
  EXPECT_EQ((Log{"n"}), frame());
  EXPECT_EQ(1u, other->getNumberOfRunningActions());

  parent->addChild(other);  // entering resumes it
  EXPECT_EQ((Log{"w", "n"}), frame());
  node->pause();
  EXPECT_EQ((Log{"w"}), frame());
  node->resume();
  EXPECT_EQ((Log{"w", "n"}), frame());
  other->cleanup();
}

// Both actions carry tag 4. Lookup returns the one added first, and stopActionByTag removes only
// that one, so b is found next. parent has no entry, so its lookup gives null and a count of 0.
TEST_F(ActionManagerFrameTest, LookupsByTagTakeTheFirstMatch) {
  ProbeAction* a = probe("a");
  ProbeAction* b = probe("b");
  a->setTag(4);
  b->setTag(4);
  node->runAction(a);
  node->runAction(b);
  EXPECT_EQ(a, node->getActionByTag(4));
  EXPECT_EQ(nullptr, node->getActionByTag(9));
  EXPECT_EQ(nullptr, manager->getActionByTag(4, parent));
  EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(parent));
  node->stopActionByTag(4);
  EXPECT_EQ(b, node->getActionByTag(4));
  node->stopActionByTag(9);  // no such tag: nothing happens
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
}

// The first frame steps s with t = 0, and that line is cleared by the second frame. The second
// frame gives t = 1, after which the action is stopped and dropped. Null arguments to the two
// removals are expected to do nothing.
TEST_F(ActionManagerFrameTest, FinishedActionIsStoppedThenRemovedFromTheNodeItRanOn) {
  ProbeAction* shortOne = ProbeAction::create("s", 0.1f, &log);
  node->runAction(shortOne);
  frame();
  frame();
  EXPECT_EQ((Log{"s:u1", "s:stop"}), log);
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  manager->removeAction(nullptr);  // nothing
  manager->removeAllActionsFromTarget(nullptr);
}

// loose has no parent, and onEnter alone makes its action run. After the drain only the manager's
// entry holds the node: the first tick steps t = 0, and the second reaches 1 and removes the
// entry.
TEST_F(ActionManagerFrameTest, NodeIsKeptAliveWhileItHasActions) {
  bool destroyed = false;
  Node* loose = WatchedNode::create(&destroyed);
  loose->setActionManager(manager);
  loose->onEnter();
  loose->runAction(ProbeAction::create("x", 0.1f, nullptr));
  drain();
  EXPECT_FALSE(destroyed);
  tick(0.1f);
  EXPECT_FALSE(destroyed);
  tick(0.1f);  // finished: the entry goes and takes the node with it
  EXPECT_TRUE(destroyed);
}

// local is never scheduled, so the action is not stepped. removeAllActions lets go of the action
// and of the entry, and with the entry goes the node.
TEST_F(ActionManagerFrameTest, DestroyingTheManagerReleasesEverything) {
  bool actionDestroyed = false, nodeDestroyed = false;
  auto* local = new ActionManager();
  Node* loose = WatchedNode::create(&nodeDestroyed);
  loose->setActionManager(local);
  loose->runAction(probe("x", &actionDestroyed));
  drain();
  local->removeAllActions();
  EXPECT_TRUE(actionDestroyed);
  EXPECT_TRUE(nodeDestroyed);  // which also let go of the manager's second reference
  EXPECT_EQ(1u, local->getReferenceCount());
  local->release();
}

using ActionManagerFrameDeathTest = ActionManagerFrameTest;

// The threadsafe style makes the death child process run the test again from the start before the
// statement that must die.
TEST_F(ActionManagerFrameDeathTest, NullAndDoubleAdditionsAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProbeAction* running = probe("a");
  node->runAction(running);
  EXPECT_DEATH(manager->addAction(nullptr, node, false), "ActionManager: the action is null");
  EXPECT_DEATH(manager->addAction(probe("b"), nullptr, false), "ActionManager: the target is null");
  // A running action is refused again, whether on the same node or, on the next line, on another
  // node.
  EXPECT_DEATH(node->runAction(running), "ActionManager: the action is already running");
  EXPECT_DEATH(parent->runAction(running), "ActionManager: the action is already running");
}

// The pool is not drained, so the autoreleased action outlives its removal. Once the manager has
// dropped it, the action is no longer running and may be added again.
TEST_F(ActionManagerFrameTest, FinishedActionMayRunAgain) {
  ProbeAction* once = ProbeAction::create("o", 0.1f, &log);
  node->runAction(once);
  frame();
  frame();
  EXPECT_EQ(0u, node->getNumberOfRunningActions());
  node->runAction(once);  // no longer running, so not refused
  EXPECT_EQ(1u, node->getNumberOfRunningActions());
}

}  // namespace
}  // namespace vane
