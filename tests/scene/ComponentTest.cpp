#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace vane {
namespace {

using test::CountingAction;

// A component that notes its hooks in a shared log and runs what a test
// gives it from inside them.
class Probe : public Component {
 public:
  static Probe* create(const std::string& name, std::vector<std::string>* log) {
    auto* p = new Probe(name);
    p->_log = log;
    p->autorelease();
    return p;
  }
  void onRemove() override {
    _log->push_back(getName() + " removed");
    if (onRemoved) onRemoved();
  }
  void update(float) override {
    _log->push_back(getName() + " updated");
    if (onUpdate) onUpdate();
  }

  std::function<void()> onRemoved;
  std::function<void()> onUpdate;

 private:
  explicit Probe(const std::string& name) : Component(name) {}
  std::vector<std::string>* _log = nullptr;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = Node::create();
    owner->retain();
  }
  void TearDown() override {
    if (owner) owner->release();
    test::drainReleasePool();
  }
  Node* owner = nullptr;
  Node* held = nullptr;  // the owner, also once the test no longer holds it
  std::vector<std::string> log;
};

// Removal hooks that let the owner go, remove every component, or remove
// their own component again.
TEST_F(ComponentTest, RemovalHooksMayEndTheOwnerOrRemoveAgain) {
  struct Case {
    const char* name;
    bool removeAll;  // else removeComponent("a")
    std::function<void(Node*)> hook;
    bool ownerEnds;
    int bRemoved;
  };
  const Case cases[] = {
      {"remove, the hook lets the owner go", false, [](Node* n) { n->release(); }, true, 1},
      {"removeAll, the hook lets the owner go", true, [](Node* n) { n->release(); }, true, 1},
      {"remove, the hook removes them all", false, [](Node* n) { n->removeAllComponents(); }, false,
       1},
      {"removeAll, the hook removes them all", true, [](Node* n) { n->removeAllComponents(); },
       false, 1},
      {"remove, the hook removes itself", false, [](Node* n) { n->removeComponent("a"); }, false, 0},
      {"removeAll, the hook removes itself", true, [](Node* n) { n->removeComponent("a"); }, false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    if (owner) owner->release();
    owner = Node::create();
    owner->retain();
    test::drainReleasePool();  // the test holds the owner alone
    Probe* a = Probe::create("a", &log);
    a->retain();
    a->onRemoved = [this, &c] { c.hook(held); };
    owner->addComponent(a);
    owner->addComponent(Probe::create("b", &log));
    held = owner;
    if (c.ownerEnds) owner = nullptr;
    if (c.removeAll) {
      held->removeAllComponents();
    } else {
      held->removeComponent("a");
    }
    // Each component heard its removal once.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "a removed"));
    EXPECT_EQ(c.bRemoved, std::count(log.begin(), log.end(), "b removed"));
    EXPECT_EQ(nullptr, a->getOwner());
    if (owner) {
      EXPECT_EQ(nullptr, owner->getComponent("a"));
      owner->release();
      owner = nullptr;
    }
    a->release();
  }
}

TEST_F(ComponentTest, OneRemovedByAnEarlierUpdateIsNotUpdated) {
  Probe* a = Probe::create("a", &log);
  Probe* b = Probe::create("b", &log);
  owner->addComponent(a);
  owner->addComponent(b);
  // Whichever runs first removes the other.
  a->onUpdate = [this] { owner->removeComponent("b"); };
  b->onUpdate = [this] { owner->removeComponent("a"); };
  owner->update(0.1f);
  ASSERT_EQ(2u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("updated"));
  EXPECT_NE(std::string::npos, log[1].find("removed"));
}

TEST_F(ComponentTest, AComponentIsListedByOneNodeAtATime) {
  Probe* a = Probe::create("a", &log);
  ASSERT_TRUE(owner->addComponent(a));
  Node* other = Node::create();
  EXPECT_FALSE(other->addComponent(a));
  EXPECT_EQ(nullptr, other->getComponent("a"));
  EXPECT_EQ(owner, a->getOwner());
  // Once it has left, another node may take it.
  owner->removeComponent("a");
  EXPECT_TRUE(other->addComponent(a));
  EXPECT_EQ(other, a->getOwner());
}

// A removal hook, run by the node's destructor, that starts an action on the
// node: the action manager keeps no entry for the freed node.
TEST_F(ComponentTest, AnActionStartedWhileTheOwnerIsDestroyedLeavesNoEntry) {
  ActionManager* manager = Director::getInstance()->getActionManager();
  Probe* a = Probe::create("a", &log);
  Node* dying = Node::create();
  a->onRemoved = [dying] { dying->runAction(CountingAction::create(5)); };
  dying->addComponent(a);
  const size_t before = manager->getNumberOfRunningActionsInTarget(dying);
  test::drainReleasePool();  // destroys the node
  EXPECT_EQ((std::vector<std::string>{"a removed"}), log);
  EXPECT_EQ(0u, before);
  EXPECT_EQ(0u, manager->getNumberOfRunningActionsInTarget(dying));
}

TEST_F(ComponentTest, ReplacingTheServicesOfANodeHeldOnlyByItsActionOrTimerKeepsIt) {
  for (bool actions : {true, false}) {
    SCOPED_TRACE(actions ? "setActionManager" : "setScheduler");
    Node* n = Node::create();
    if (actions) {
      n->runAction(CountingAction::create(100));
    } else {
      n->retain();
      std::shared_ptr<Node> hold(n, [](Node* p) { p->release(); });
      n->getScheduler()->scheduleCallback([hold](float) {}, n, 1.0f, false, "hold");
    }
    test::drainReleasePool();
    if (actions) {
      auto* other = new ActionManager();
      n->setActionManager(other);  // the old manager drops the node
      other->release();
    } else {
      auto* other = new Scheduler();
      n->setScheduler(other);
      other->release();
    }
  }
}

// The same for the dispatcher: the old one lets go of the node's listeners,
// whose function holds the last reference to the node.
TEST_F(ComponentTest, ReplacingTheDispatcherOfANodeHeldOnlyByItsListenerKeepsIt) {
  Node* n = Node::create();
  n->retain();
  std::shared_ptr<Node> hold(n, [](Node* p) { p->release(); });
  auto* listener = EventListenerCustom::create("held", [hold](EventCustom*) {});
  hold.reset();
  n->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, n);
  test::drainReleasePool();
  auto* other = new EventDispatcher();
  n->setEventDispatcher(other);  // the old dispatcher drops the node
  EXPECT_EQ(1u, other->getReferenceCount());
  other->release();
}

// A node's per-frame update whose function holds the last reference to the
// node: stopping it from the node lets the node go only once the call is done.
TEST_F(ComponentTest, StoppingTheUpdateOfANodeHeldOnlyByItKeepsTheNodeForTheCall) {
  Node* n = Node::create();
  n->retain();
  std::shared_ptr<Node> hold(n, [](Node* p) { p->release(); });
  Scheduler* scheduler = n->getScheduler();
  int ticks = 0;
  scheduler->schedulePerFrame([hold, &ticks](float) { ++ticks; }, n, 0, false);
  hold.reset();
  test::drainReleasePool();
  scheduler->update(0.1f);
  n->unscheduleUpdate();  // the function goes, and the node with it
  scheduler->update(0.1f);
  EXPECT_EQ(1, ticks);
}

// A node with a per-frame update of its own whose component's removal hook,
// run by the node's destructor, advances the scheduler: the half-destroyed
// node is not called back.
class Ticking : public Node {
 public:
  static Ticking* create(int* ticks) {
    auto* n = new Ticking();
    n->_ticks = ticks;
    n->autorelease();
    return n;
  }
  void update(float) override { ++*_ticks; }

 private:
  int* _ticks = nullptr;
};

TEST_F(ComponentTest, ARemovalHookRunByTheDestructorDoesNotRunTheNodesUpdate) {
  int ticks = 0;
  Ticking* n = Ticking::create(&ticks);
  Scheduler* scheduler = n->getScheduler();
  scheduler->scheduleUpdate(n, 0, false);
  Probe* a = Probe::create("a", &log);
  a->onRemoved = [scheduler] { scheduler->update(0.1f); };
  n->addComponent(a);
  test::drainReleasePool();  // destroys the node
  EXPECT_EQ((std::vector<std::string>{"a removed"}), log);
  EXPECT_EQ(0, ticks);
}

// A node off the tree whose listener was resumed by hand hears events. A
// removal hook, run by the node's destructor, that dispatches one: the
// half-destroyed node's listener is no longer there to hear it.
class Listening : public Node {
 public:
  static Listening* create(int* heard) {
    auto* n = new Listening();
    n->_heard = heard;
    n->autorelease();
    auto* listener = EventListenerCustom::create("ping", [n](EventCustom*) { *n->_heard += n->_weights.at(0); });
    n->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, n);
    n->getEventDispatcher()->resumeEventListenersForTarget(n);
    return n;
  }

 private:
  int* _heard = nullptr;
  std::vector<int> _weights{1, 2, 3};
};

TEST_F(ComponentTest, ARemovalHookRunByTheDestructorDoesNotReachTheNodesListeners) {
  int heard = 0;
  Listening* n = Listening::create(&heard);
  EventDispatcher* dispatcher = n->getEventDispatcher();
  const bool wasEnabled = dispatcher->isEnabled();
  dispatcher->setEnabled(true);
  dispatcher->dispatchCustomEvent("ping");
  EXPECT_EQ(1, heard);
  Probe* a = Probe::create("a", &log);
  a->onRemoved = [dispatcher] { dispatcher->dispatchCustomEvent("ping"); };
  n->addComponent(a);
  test::drainReleasePool();  // destroys the node
  EXPECT_EQ((std::vector<std::string>{"a removed"}), log);
  EXPECT_EQ(1, heard);
  dispatcher->setEnabled(wasEnabled);
}

// A removal hook run by the destructor that calls back into its dying owner:
// what holds the owner for the call must not destroy it a second time.
TEST_F(ComponentTest, ARemovalHookRunByTheDestructorMayCallItsOwner) {
  struct Case {
    const char* name;
    std::function<void(Node*)> call;
  };
  const Case cases[] = {
      {"removeAllChildren", [](Node* n) { n->removeAllChildren(); }},
      {"enumerateChildren", [](Node* n) { n->enumerateChildren("c", [](Node*) { return false; }); }},
      {"cleanup", [](Node* n) { n->cleanup(); }},
      {"addChild", [](Node* n) { n->addChild(Node::create()); }},
      {"setScheduler", [](Node* n) {
         auto* s = new Scheduler();
         n->setScheduler(s);
         s->release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Node* n = Node::create();
    Node* child = Node::create();
    child->setName("c");
    n->addChild(child);
    Probe* a = Probe::create("a", &log);
    a->onRemoved = [n, &c] { c.call(n); };
    n->addComponent(a);
    test::drainReleasePool();  // destroys the node, once
    EXPECT_EQ((std::vector<std::string>{"a removed"}), log);
  }
}

// A removal hook run by the owner's destructor that hands the owner to
// another parent: the node is going, whatever holds it, so it is refused
// and the other parent lists no freed child.
TEST_F(ComponentTest, ADyingOwnerIsNotAddedToAnotherParent) {
  Node* other = Node::create();
  RefHold holdOther(other);
  Node* dying = Node::create();
  Probe* a = Probe::create("a", &log);
  a->onRemoved = [dying, other] { other->addChild(dying); };
  dying->addComponent(a);
  test::drainReleasePool();  // destroys the node
  EXPECT_EQ((std::vector<std::string>{"a removed"}), log);
  EXPECT_EQ(other->getChildrenCount(), 0u);
}

// A component may move itself to another node from its removal hook, also
// while its owner is destroyed; one still listed by its owner may not.
TEST_F(ComponentTest, AComponentMayMoveItselfFromItsRemovalHook) {
  Node* other = Node::create();
  other->retain();
  std::shared_ptr<Node> holdOther(other, [](Node* p) { p->release(); });
  for (bool destroyOwner : {false, true}) {
    SCOPED_TRACE(destroyOwner ? "owner destroyed" : "component removed");
    Node* from = Node::create();
    from->retain();
    Probe* a = Probe::create(destroyOwner ? "d" : "r", &log);
    a->onRemoved = [a, other] { EXPECT_TRUE(other->addComponent(a)); };
    from->addComponent(a);
    test::drainReleasePool();
    if (destroyOwner) {
      from->release();
    } else {
      from->removeComponent("r");
      from->release();
    }
    EXPECT_EQ(a, other->getComponent(a->getName()));
    EXPECT_EQ(other, a->getOwner());
  }
  Node* third = Node::create();
  EXPECT_FALSE(third->addComponent(other->getComponent("r")));
  EXPECT_EQ(other, other->getComponent("r")->getOwner());
}

}  // namespace
}  // namespace vane
