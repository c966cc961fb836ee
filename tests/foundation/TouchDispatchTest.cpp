// Touch delivery through the director's dispatcher over a running scene:
// drawing order, claiming and swallowing, and listeners changing while a
// touch is being delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/EventTouch.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

class TouchDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = Scene::create();
    driver.show(scene);
    dispatcher = driver.director()->getEventDispatcher();
    for (int i = 0; i < 2; ++i) {
      touches[i] = new Touch();
      touches[i]->setTouchInfo(i, 10.0f * i, 20.0f * i);
    }
  }
  void TearDown() override {
    for (Touch* t : touches) t->release();
  }

  Node* node(const std::string& name, Node* parent, int z = 0) {
    Node* n = Node::create();
    n->setName(name);
    parent->addChild(n, z);
    return n;
  }

  // A one-by-one listener on `n` that notes "<name>:<code><touch id>" and
  // claims what `claim` says.
  EventListenerTouchOneByOne* listen(Node* n, bool swallow = false,
                                     std::function<bool(Touch*)> claim = [](Touch*) { return false; }) {
    auto* listener = EventListenerTouchOneByOne::create();
    const std::string name = n->getName();
    listener->onTouchBegan = [this, name, claim, n](Touch* t, Event* e) {
      EXPECT_EQ(e->getCurrentTarget(), n);
      log.push_back(name + ":b" + std::to_string(t->getID()));
      return claim(t);
    };
    listener->onTouchMoved = [this, name](Touch* t, Event*) { log.push_back(name + ":m" + std::to_string(t->getID())); };
    listener->onTouchEnded = [this, name](Touch* t, Event*) { log.push_back(name + ":e" + std::to_string(t->getID())); };
    listener->setSwallowTouches(swallow);
    dispatcher->addEventListenerWithSceneGraphPriority(listener, n);
    return listener;
  }

  void send(EventTouch::EventCode code, std::vector<Touch*> list) {
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(list);
    dispatcher->dispatchEvent(&event);
  }

  test::FrameDriver driver;
  Scene* scene = nullptr;
  EventDispatcher* dispatcher = nullptr;
  Touch* touches[2] = {nullptr, nullptr};
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(TouchDispatchTest, BeganReachesNodesFrontToBack) {
  Node* a = node("a", scene);
  Node* behind = node("behind", a, -1);
  Node* zero = node("zero", a, 0);
  Node* b = node("b", scene);
  Node* top = node("top", scene);
  top->setGlobalZOrder(5);  // drawn last whatever its place in the tree
  for (Node* n : {behind, a, zero, top, b}) listen(n);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"top:b0", "b:b0", "zero:b0", "a:b0", "behind:b0"}));
  EXPECT_GT(dispatcher->getNodePriority(top), dispatcher->getNodePriority(b));

  // A new local Z reorders at the next dispatch.
  log.clear();
  b->setLocalZOrder(-3);
  scene->sortAllChildren();
  send(EventTouch::EventCode::BEGAN, {touches[1]});
  EXPECT_EQ(log, (Log{"top:b1", "zero:b1", "a:b1", "behind:b1", "b:b1"}));
}

TEST_F(TouchDispatchTest, ListenersOfOneNodeKeepTheOrderTheyWereAddedIn) {
  // Enough listeners that an unstable sort would visibly reorder equal keys.
  constexpr int kListeners = 40;
  Node* n = node("n", scene);
  for (int i = 0; i < kListeners; ++i) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this, i](Touch*, Event*) {
      log.push_back(std::to_string(i));
      return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, n);
  }
  node("other", scene);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  Log expected;
  for (int i = 0; i < kListeners; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(log, expected);
}

TEST_F(TouchDispatchTest, FixedPriorityListenersOfEqualPriorityKeepTheOrderTheyWereAddedIn) {
  constexpr int kListeners = 40;
  for (int i = 0; i < kListeners; ++i) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this, i](Touch*, Event*) {
      log.push_back(std::to_string(i));
      return false;
    };
    // Two priorities interleaved: each keeps its own arrival order.
    dispatcher->addEventListenerWithFixedPriority(listener, i % 2 == 0 ? 5 : -5);
  }
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  Log expected;
  for (int i = 1; i < kListeners; i += 2) expected.push_back(std::to_string(i));
  for (int i = 0; i < kListeners; i += 2) expected.push_back(std::to_string(i));
  EXPECT_EQ(log, expected);
}

TEST_F(TouchDispatchTest, ASwallowedTouchIsWithheldFromListenersBehindAndFromAllAtOnce) {
  Node* back = node("back", scene);
  Node* middle = node("middle", scene);
  Node* front = node("front", scene);
  std::vector<std::string> allSeen;
  auto* all = EventListenerTouchAllAtOnce::create();
  all->onTouchesBegan = [&](const std::vector<Touch*>& ts, Event*) {
    for (Touch* t : ts) allSeen.push_back("b" + std::to_string(t->getID()));
  };
  all->onTouchesEnded = [&](const std::vector<Touch*>& ts, Event*) {
    for (Touch* t : ts) allSeen.push_back("e" + std::to_string(t->getID()));
  };
  dispatcher->addEventListenerWithSceneGraphPriority(all, back);
  listen(middle);
  listen(front, true, [](Touch* t) { return t->getID() == 0; });

  send(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
  EXPECT_EQ(log, (Log{"front:b0", "front:b1", "middle:b1"}));
  EXPECT_EQ(allSeen, (Log{"b1"}));

  // Later phases go to the claimer only; the all-at-once listener still
  // never sees the swallowed touch.
  log.clear();
  allSeen.clear();
  send(EventTouch::EventCode::ENDED, {touches[0], touches[1]});
  EXPECT_EQ(log, (Log{"front:e0"}));
  EXPECT_EQ(allSeen, (Log{"e1"}));
}

TEST_F(TouchDispatchTest, WithoutOneByOneListenersAllAtOnceSeesEveryTouch) {
  Node* n = node("n", scene);
  size_t seen = 0;
  auto* all = EventListenerTouchAllAtOnce::create();
  all->onTouchesCancelled = [&](const std::vector<Touch*>& ts, Event*) { seen = ts.size(); };
  dispatcher->addEventListenerWithSceneGraphPriority(all, n);
  send(EventTouch::EventCode::CANCELLED, {touches[0], touches[1]});
  EXPECT_EQ(seen, 2u);
}

TEST_F(TouchDispatchTest, ASwallowerThatDoesNotClaimLetsTheTouchThrough) {
  listen(node("back", scene));
  listen(node("front", scene), true);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"front:b0", "back:b0"}));
}

TEST_F(TouchDispatchTest, AListenerRemovedInItsOwnBeganNeitherClaimsNorSwallows) {
  Node* back = node("back", scene);
  Node* front = node("front", scene);
  listen(back);
  auto* self = EventListenerTouchOneByOne::create();
  self->setSwallowTouches(true);
  self->retain();
  self->onTouchBegan = [&](Touch*, Event*) {
    dispatcher->removeEventListener(self);
    log.push_back("self");
    return true;
  };
  dispatcher->addEventListenerWithSceneGraphPriority(self, front);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"self", "back:b0"}));
  EXPECT_TRUE(self->getClaimedTouches().empty());
  EXPECT_FALSE(self->isRegistered());
  EXPECT_EQ(self->getReferenceCount(), 2u) << "the dispatcher let go once the dispatch ended";
  self->release();
}

TEST_F(TouchDispatchTest, AListenerMovedOrDroppedDuringADispatchHasAtMostOneEntry) {
  // From the front listener's began: take the back listener off its node and
  // put it on another (the way to move it in the drawing order), and in the
  // second case remove it again before it has joined.
  for (bool removeAgain : {false, true}) {
    SCOPED_TRACE(removeAgain ? "moved, then removed" : "moved");
    log.clear();
    Node* back = node("back", scene);
    Node* elsewhere = node("elsewhere", scene);
    Node* front = node("front", scene);
    auto* moving = EventListenerTouchOneByOne::create();
    moving->onTouchBegan = [this](Touch* t, Event*) {
      log.push_back("moving:b" + std::to_string(t->getID()));
      return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(moving, back);
    moving->retain();
    bool moved = false;
    listen(front, false, [&](Touch*) {
      if (!moved) {
        moved = true;
        dispatcher->removeEventListener(moving);
        dispatcher->addEventListenerWithSceneGraphPriority(moving, elsewhere);
        if (removeAgain) dispatcher->removeEventListener(moving);
      }
      return false;
    });
    send(EventTouch::EventCode::BEGAN, {touches[0]});
    EXPECT_EQ(log, (Log{"front:b0"})) << "neither entry is offered the touch being delivered";
    EXPECT_EQ(moving->isRegistered(), !removeAgain);
    EXPECT_EQ(dispatcher->getListenersForTarget(elsewhere).size(), removeAgain ? 0u : 1u);
    EXPECT_TRUE(dispatcher->getListenersForTarget(back).empty());

    log.clear();
    send(EventTouch::EventCode::BEGAN, {touches[1]});
    EXPECT_EQ(log, removeAgain ? (Log{"front:b1"}) : (Log{"front:b1", "moving:b1"}));
    dispatcher->removeEventListenersForTarget(front);
    dispatcher->removeEventListener(moving);
    moving->release();
    for (Node* n : {back, elsewhere, front}) n->removeFromParent();
  }
}

TEST_F(TouchDispatchTest, AListenerAddedDuringADispatchJoinsAtTheNext) {
  Node* back = node("back", scene);
  Node* front = node("front", scene);
  bool added = false;
  auto* adder = EventListenerTouchOneByOne::create();
  adder->onTouchBegan = [&](Touch*, Event*) {
    log.push_back("adder");
    if (!added) {
      added = true;
      listen(front);  // in front of the adder
    }
    return false;
  };
  dispatcher->addEventListenerWithSceneGraphPriority(adder, back);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"adder"}));
  log.clear();
  send(EventTouch::EventCode::BEGAN, {touches[1]});
  EXPECT_EQ(log, (Log{"front:b1", "adder"})) << "present and sorted";
}

// Under the sanitizers: an inner dispatch of the same id that removes
// listeners must not free or shrink the lists the outer walk is iterating.
TEST_F(TouchDispatchTest, NestedDispatchOfTheSameIdWithRemovals) {
  std::vector<Node*> nodes;
  for (int i = 0; i < 4; ++i) nodes.push_back(node("n" + std::to_string(i), scene));
  std::vector<EventListenerTouchOneByOne*> listeners;
  int depth = 0;
  for (int i = 0; i < 4; ++i) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&, i](Touch* t, Event*) {
      log.push_back(std::to_string(i) + "@" + std::to_string(depth));
      if (i == 3 && depth == 0) {
        ++depth;
        // Every listener goes, the current one included, then the same id
        // is dispatched again from inside.
        for (Node* n : nodes) dispatcher->removeEventListenersForTarget(n);
        send(EventTouch::EventCode::BEGAN, {t});
        --depth;
      }
      return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, nodes[i]);
    listeners.push_back(listener);
  }
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"3@0"}));
  EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
  log.clear();
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_TRUE(log.empty());
}

TEST_F(TouchDispatchTest, NestedDispatchRemovingAnotherListenerOfTheSameId) {
  Node* a = node("a", scene);
  Node* b = node("b", scene);
  EventListenerTouchOneByOne* back = listen(a);
  bool nested = false;
  auto* front = EventListenerTouchOneByOne::create();
  front->onTouchBegan = [&](Touch* t, Event*) {
    log.push_back("front");
    if (!nested) {
      nested = true;
      send(EventTouch::EventCode::BEGAN, {t});  // back sees this one
      dispatcher->removeEventListener(back);    // and not the outer one
      send(EventTouch::EventCode::BEGAN, {t});
    }
    return false;
  };
  dispatcher->addEventListenerWithSceneGraphPriority(front, b);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"front", "front", "a:b0", "front"}));
}

TEST_F(TouchDispatchTest, PausedAndDisabledListenersSeeNothing) {
  Node* n = node("n", scene);
  EventListenerTouchOneByOne* listener = listen(n);
  n->pause();
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_TRUE(log.empty());
  n->resume();
  listener->setEnabled(false);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_TRUE(log.empty());
  listener->setEnabled(true);
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"n:b0"}));

  // A node outside the running scene stays paused.
  Node* loose = Node::create();
  loose->setName("loose");
  listen(loose);
  log.clear();
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"n:b0"}));
  dispatcher->removeEventListenersForTarget(loose);
}

// A claim ends with its touch for a listener that was paused, disabled or
// unregistered while the finger was down, and while the dispatcher was off: it keeps no pointer to the ended
// touch, so a later touch at the same address (here the same object) is not
// taken for the one it claimed.
TEST_F(TouchDispatchTest, AClaimEndsWithItsTouchAlsoForAListenerThatStoppedListening) {
  const struct {
    const char* name;
    std::function<void(EventDispatcher*, EventListener*, Node*)> stop, restart;
  } cases[] = {
      {"paused", [](EventDispatcher*, EventListener*, Node* n) { n->pause(); },
       [](EventDispatcher*, EventListener*, Node* n) { n->resume(); }},
      {"disabled", [](EventDispatcher*, EventListener* l, Node*) { l->setEnabled(false); },
       [](EventDispatcher*, EventListener* l, Node*) { l->setEnabled(true); }},
      {"removed", [](EventDispatcher* d, EventListener* l, Node*) { d->removeEventListener(l); },
       [](EventDispatcher* d, EventListener* l, Node* n) { d->addEventListenerWithSceneGraphPriority(l, n); }},
      // A transition turns the whole dispatcher off while the finger is down.
      {"dispatcher off", [](EventDispatcher* d, EventListener*, Node*) { d->setEnabled(false); },
       [](EventDispatcher* d, EventListener*, Node*) { d->setEnabled(true); }},
  };
  for (const auto& c : cases) {
    for (EventTouch::EventCode end : {EventTouch::EventCode::ENDED, EventTouch::EventCode::CANCELLED}) {
      SCOPED_TRACE(std::string(c.name) + (end == EventTouch::EventCode::ENDED ? " ended" : " cancelled"));
      Node* n = node(c.name, scene);
      EventListenerTouchOneByOne* listener = listen(n, false, [](Touch*) { return true; });
      listener->retain();
      send(EventTouch::EventCode::BEGAN, {touches[0]});
      ASSERT_EQ(listener->getClaimedTouches(), std::vector<Touch*>{touches[0]});
      EXPECT_EQ(touches[0]->getReferenceCount(), 2u) << "a claim holds its touch";
      c.stop(dispatcher, listener, n);
      send(end, {touches[0]});
      EXPECT_TRUE(listener->getClaimedTouches().empty());
      EXPECT_EQ(touches[0]->getReferenceCount(), 1u);
      c.restart(dispatcher, listener, n);
      log.clear();
      send(EventTouch::EventCode::MOVED, {touches[0]});
      send(EventTouch::EventCode::ENDED, {touches[0]});
      EXPECT_TRUE(log.empty()) << log.front();
      dispatcher->removeEventListenersForTarget(n);
      n->removeFromParent();
      listener->release();
    }
  }
}

// A scene-graph listener removed and added again starts over as a fresh one
// does: for a node outside the running scene (never run, or run and gone)
// it hears nothing, whatever it heard before.
TEST_F(TouchDispatchTest, AListenerAddedAgainForANodeOutsideTheSceneHearsNothing) {
  for (bool ranBefore : {false, true}) {
    SCOPED_TRACE(ranBefore ? "node left the scene" : "node never ran");
    Node* running = node("running", scene);
    auto* listener = EventListenerTouchOneByOne::create();
    int heard = 0;
    listener->onTouchBegan = [&heard](Touch*, Event*) {
      ++heard;
      return false;
    };
    listener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, running);
    send(EventTouch::EventCode::BEGAN, {touches[0]});
    ASSERT_EQ(heard, 1);
    dispatcher->removeEventListener(listener);
    Node* loose = Node::create();
    loose->retain();
    if (ranBefore) {
      scene->addChild(loose);
      loose->removeFromParent();
    }
    dispatcher->addEventListenerWithSceneGraphPriority(listener, loose);
    send(EventTouch::EventCode::BEGAN, {touches[0]});
    EXPECT_EQ(heard, 1);
    // It hears again once its node runs.
    scene->addChild(loose);
    send(EventTouch::EventCode::BEGAN, {touches[0]});
    EXPECT_EQ(heard, 2);
    dispatcher->removeEventListenersForTarget(loose);
    loose->removeFromParent();
    running->removeFromParent();
    loose->release();
    listener->release();
  }
}

// A listener that moves itself from inside its own began still claims the
// touch (it is registered again when the began returns); a removal of its
// node's listeners while it waits to join ends that claim too.
TEST_F(TouchDispatchTest, AClaimOfAListenerWaitingToJoinEndsWhenItsNodesListenersGo) {
  Node* back = node("back", scene);
  Node* front = node("front", scene);
  auto* mover = EventListenerTouchOneByOne::create();
  mover->retain();
  mover->onTouchBegan = [&](Touch*, Event*) {
    dispatcher->removeEventListener(mover);
    dispatcher->addEventListenerWithSceneGraphPriority(mover, front);
    return true;
  };
  dispatcher->addEventListenerWithSceneGraphPriority(mover, front);
  listen(back, false, [&](Touch*) {
    dispatcher->removeEventListenersForTarget(front);
    return false;
  });
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  EXPECT_EQ(log, (Log{"back:b0"})) << "the mover went first";
  EXPECT_FALSE(mover->isRegistered());
  EXPECT_TRUE(mover->getClaimedTouches().empty());
  EXPECT_EQ(touches[0]->getReferenceCount(), 1u);
  mover->release();
}

// Listeners and a stopped event: the claims of the listeners the end never
// reached end too.
TEST_F(TouchDispatchTest, AStoppedEndStillEndsEveryClaim) {
  EventListenerTouchOneByOne* back = listen(node("back", scene), false, [](Touch*) { return true; });
  EventListenerTouchOneByOne* front = listen(node("front", scene), false, [](Touch*) { return true; });
  front->onTouchEnded = [](Touch*, Event* e) { e->stopPropagation(); };
  send(EventTouch::EventCode::BEGAN, {touches[0]});
  ASSERT_EQ(back->getClaimedTouches().size(), 1u);
  send(EventTouch::EventCode::ENDED, {touches[0]});
  EXPECT_TRUE(front->getClaimedTouches().empty());
  EXPECT_TRUE(back->getClaimedTouches().empty());
  EXPECT_EQ(touches[0]->getReferenceCount(), 1u);
}

TEST_F(TouchDispatchTest, StoppingATouchEventEndsItsDelivery) {
  listen(node("back", scene));
  auto* stopper = EventListenerTouchOneByOne::create();
  stopper->onTouchBegan = [&](Touch*, Event* e) {
    log.push_back("stop");
    e->stopPropagation();
    return false;
  };
  int allCalls = 0;
  auto* all = EventListenerTouchAllAtOnce::create();
  all->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++allCalls; };
  dispatcher->addEventListenerWithSceneGraphPriority(all, scene);
  dispatcher->addEventListenerWithSceneGraphPriority(stopper, node("front", scene));
  send(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
  EXPECT_EQ(log, (Log{"stop"}));
  EXPECT_EQ(allCalls, 0);
}

}  // namespace
}  // namespace vane
