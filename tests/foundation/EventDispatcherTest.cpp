#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"

namespace vane {
namespace {

class EventDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatcher = new EventDispatcher();
    dispatcher->setEnabled(true);
  }
  void TearDown() override { dispatcher->release(); }
  EventDispatcher* dispatcher = nullptr;
  std::string seen;
};

TEST_F(EventDispatcherTest, CustomEventsReachTheirNameInPriorityOrderUntilStopped) {
  auto* late = EventListenerCustom::create("tick", [&](EventCustom*) { seen += "late;"; });
  dispatcher->addEventListenerWithFixedPriority(late, 5);
  dispatcher->addCustomEventListener("tick", [&](EventCustom* e) {
    seen += "first:" + std::to_string(*static_cast<int*>(e->getUserData())) + ";";
  });
  dispatcher->addCustomEventListener("tock", [&](EventCustom*) { seen += "tock;"; });
  int payload = 7;
  dispatcher->dispatchCustomEvent("tick", &payload);
  EXPECT_EQ(seen, "first:7;late;");

  seen.clear();
  auto* stopper = EventListenerCustom::create("tick", [&](EventCustom* e) {
    seen += "stop;";
    e->stopPropagation();
  });
  dispatcher->addEventListenerWithFixedPriority(stopper, -1);
  dispatcher->dispatchCustomEvent("tick", &payload);
  EXPECT_EQ(seen, "stop;");

  seen.clear();
  dispatcher->setEnabled(false);
  dispatcher->dispatchCustomEvent("tock");
  EXPECT_EQ(seen, "") << "a disabled dispatcher drops events";
}

TEST_F(EventDispatcherTest, ListenersAddedOrRemovedDuringADispatchAreSafe) {
  EventListenerCustom* second = nullptr;
  EventListenerCustom* added = nullptr;
  dispatcher->addCustomEventListener("e", [&](EventCustom*) {
    seen += "a;";
    dispatcher->removeEventListener(second);
    if (!added) added = dispatcher->addCustomEventListener("e", [&](EventCustom*) { seen += "new;"; });
  });
  second = dispatcher->addCustomEventListener("e", [&](EventCustom*) { seen += "b;"; });
  second->retain();
  dispatcher->dispatchCustomEvent("e");
  EXPECT_EQ(seen, "a;") << "removed listeners are skipped, new ones wait for the next dispatch";
  EXPECT_EQ(second->getReferenceCount(), 2u) << "the dispatcher let go: the test and the pool remain";
  second->release();
  seen.clear();
  dispatcher->dispatchCustomEvent("e");
  EXPECT_EQ(seen, "a;new;");
  dispatcher->removeCustomEventListeners("e");
  EXPECT_FALSE(dispatcher->hasEventListener("e"));
  EXPECT_EQ(dispatcher->addCustomEventListener("e", nullptr), nullptr);
}

TEST_F(EventDispatcherTest, ARemovedListenerAddedAgainHasOneEntry) {
  // Changing a listener's priority means removing and adding it again;
  // done during a dispatch, its old entry waits to be tidied away.
  struct Case {
    const char* what;
    const char* dispatchedWhileChanging;  // the event whose listener makes the change
    bool addAgainAfterTheDispatch;        // else from inside the callback
  };
  const Case cases[] = {
      {"in its own callback", "mine", false},
      {"from another id's callback", "other", false},
      {"removed in another id's callback, added again after it", "other", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    auto* mine = EventListenerCustom::create("mine", [&](EventCustom*) { ++calls; });
    mine->retain();
    dispatcher->addEventListenerWithFixedPriority(mine, 1);
    bool changed = false;
    auto change = [&] {
      if (changed) return;
      changed = true;
      dispatcher->removeEventListener(mine);
      if (!c.addAgainAfterTheDispatch) dispatcher->addEventListenerWithFixedPriority(mine, 2);
    };
    EventListenerCustom* changer = nullptr;
    if (std::string(c.dispatchedWhileChanging) == "mine") {
      changer = EventListenerCustom::create("mine", [&](EventCustom*) { change(); });
      dispatcher->addEventListenerWithFixedPriority(changer, -1);
    } else {
      changer = dispatcher->addCustomEventListener("other", [&](EventCustom*) { change(); });
    }
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // only the holders that count remain
    dispatcher->dispatchCustomEvent(c.dispatchedWhileChanging);
    if (c.addAgainAfterTheDispatch) dispatcher->addEventListenerWithFixedPriority(mine, 2);
    EXPECT_TRUE(mine->isRegistered());

    calls = 0;
    dispatcher->dispatchCustomEvent("mine");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mine->getReferenceCount(), 2u) << "the test's and one entry's";
    dispatcher->removeEventListener(mine);
    dispatcher->removeEventListener(changer);
    calls = 0;
    dispatcher->dispatchCustomEvent("mine");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(mine->getReferenceCount(), 1u);
    mine->release();
  }
}

// Random adds, removals, re-prioritisations and nested dispatches from inside
// callbacks; after each step the books must hold: every listener is called at
// most once by any one dispatch, and a quiet dispatch of every id then calls
// each registered listener exactly once and holds exactly one reference to it.
TEST_F(EventDispatcherTest, ChangesDuringNestedDispatchesKeepOneEntryPerListener) {
  const char* ids[] = {"a", "b"};
  const int kListeners = 6;
  const int priorities[] = {-2, -1, 1, 2};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<EventListenerCustom*> listeners;
    std::vector<std::map<EventListener*, int>> callsPerDispatch;
    std::map<EventListener*, int> quietCalls;
    bool quiet = false;
    std::function<void(const char*)> dispatch;
    auto act = [&](EventListenerCustom* self) {
      EventListenerCustom* other = listeners[pick(kListeners)];
      switch (pick(7)) {
        case 0: dispatcher->removeEventListener(self); break;
        case 1: dispatcher->removeEventListener(other); break;
        case 2: dispatcher->addEventListenerWithFixedPriority(other, priorities[pick(4)]); break;
        case 3:  // a new priority for itself
          dispatcher->removeEventListener(self);
          dispatcher->addEventListenerWithFixedPriority(self, priorities[pick(4)]);
          break;
        case 4:
          dispatcher->removeEventListener(other);
          dispatcher->addEventListenerWithFixedPriority(other, priorities[pick(4)]);
          break;
        case 5:
          if (callsPerDispatch.size() < 4) dispatch(ids[pick(2)]);
          break;
        default: break;
      }
    };
    for (int i = 0; i < kListeners; ++i) {
      EventListenerCustom* listener = nullptr;
      listener = EventListenerCustom::create(ids[i % 2], [&, i](EventCustom*) {
        EventListenerCustom* self = listeners[i];
        if (quiet) {
          ++quietCalls[self];
          return;
        }
        ++callsPerDispatch.back()[self];
        act(self);
      });
      listener->retain();
      listeners.push_back(listener);
      dispatcher->addEventListenerWithFixedPriority(listener, priorities[i % 4]);
    }
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    dispatch = [&](const char* id) {
      callsPerDispatch.emplace_back();
      dispatcher->dispatchCustomEvent(id);
      for (const auto& entry : callsPerDispatch.back()) EXPECT_LE(entry.second, 1) << "one dispatch of " << id;
      callsPerDispatch.pop_back();
    };
    for (int step = 0; step < 60; ++step) {
      dispatch(ids[pick(2)]);
      // Outside any dispatch too: what a removal during the dispatch left behind
      // must not come back beside a new entry.
      if (pick(3) == 0) act(listeners[pick(kListeners)]);
      ASSERT_EQ(dispatcher->getDispatchDepth(), 0);

      quiet = true;
      quietCalls.clear();
      for (const char* id : ids) dispatcher->dispatchCustomEvent(id);
      quiet = false;
      for (EventListenerCustom* listener : listeners) {
        const bool registered = listener->isRegistered();
        ASSERT_EQ(quietCalls[listener], registered ? 1 : 0) << "step " << step;
        ASSERT_EQ(listener->getReferenceCount(), registered ? 2u : 1u) << "step " << step;
      }
    }
    for (EventListenerCustom* listener : listeners) {
      dispatcher->removeEventListener(listener);
      listener->release();
    }
  }
}

// Listeners whose callbacks hold the only reference to a node: letting go
// of such a listener destroys the node, and the node's destructor removes
// its own listeners from the same dispatcher (or edits the tree being
// walked). Removals let go of listeners only once they are done.
class DispatcherReleaseTest : public ::testing::Test {
 protected:
  // A node that says when it goes and may do one thing then.
  struct DoomedNode : Node {
    explicit DoomedNode(bool* gone) : gone(gone) {}
    ~DoomedNode() override {
      *gone = true;
      if (onGone) onGone();
    }
    bool* gone;
    std::function<void()> onGone;
  };

  void SetUp() override {
    scene = Scene::create();
    driver.show(scene);
    dispatcher = driver.director()->getEventDispatcher();
  }
  static void drainPool() { ReleasePoolStack::getInstance()->getCurrentPool()->clear(); }
  // A node the returned pointer alone keeps (once the pool is drained).
  static std::shared_ptr<DoomedNode> doomed(bool* gone) {
    auto* node = new DoomedNode(gone);
    node->init();
    return std::shared_ptr<DoomedNode>(node, [](DoomedNode* n) { n->release(); });
  }
  EventListenerCustom* listener(const std::string& id, std::shared_ptr<DoomedNode> capture = nullptr) {
    return EventListenerCustom::create(id, [capture](EventCustom*) {});
  }

  test::FrameDriver driver;
  Scene* scene = nullptr;
  EventDispatcher* dispatcher = nullptr;
};

TEST_F(DispatcherReleaseTest, ADestructorRemovingListenersOfTheWalkedIdRunsAfterTheWalk) {
  const struct {
    const char* name;
    std::function<void(EventDispatcher*, Node*)> remove;
  } cases[] = {
      {"for the id", [](EventDispatcher* d, Node*) { d->removeEventListenersForListenerID("x"); }},
      {"custom", [](EventDispatcher* d, Node*) { d->removeCustomEventListeners("x"); }},
      {"all", [](EventDispatcher* d, Node*) { d->removeAllEventListeners(); }},
      {"for the target", [](EventDispatcher* d, Node* m) { d->removeEventListenersForTarget(m); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool gone = false;
    Node* m = Node::create();
    scene->addChild(m);
    {
      std::shared_ptr<DoomedNode> n = doomed(&gone);
      // First in the list: its release frees n, whose listener comes next
      // and is the id's last, so the id's record goes with it.
      dispatcher->addEventListenerWithSceneGraphPriority(listener("x", n), m);
      dispatcher->addEventListenerWithSceneGraphPriority(listener("x"), n.get());
    }
    drainPool();
    ASSERT_FALSE(gone);
    c.remove(dispatcher, m);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(dispatcher->hasEventListener("x"));
    EXPECT_TRUE(dispatcher->getListenersForTarget(m).empty());
    m->removeFromParent();
  }
}

TEST_F(DispatcherReleaseTest, ADestructorRemovingAWaitingListenerRunsAfterTheWalkOfTheWaitingList) {
  bool gone = false;
  Node* t = Node::create();
  scene->addChild(t);
  EventListenerCustom* a = nullptr;
  EventListenerCustom* c = nullptr;
  std::shared_ptr<DoomedNode> n = doomed(&gone);
  a = listener("x", n);
  c = listener("x");
  a->retain();
  c->retain();
  drainPool();
  dispatcher->addCustomEventListener("go", [&](EventCustom*) {
    // Both wait to be added; n's comes first, t's last.
    dispatcher->addEventListenerWithSceneGraphPriority(c, n.get());
    dispatcher->addEventListenerWithSceneGraphPriority(a, t);
    a->release();
    c->release();
    n.reset();
    dispatcher->removeEventListenersForTarget(t);
    EXPECT_FALSE(gone) << "let go of once the dispatch is over";
  });
  dispatcher->dispatchCustomEvent("go");
  EXPECT_TRUE(gone);
  EXPECT_FALSE(dispatcher->hasEventListener("x"));
  EXPECT_TRUE(dispatcher->getListenersForTarget(t).empty());
  t->removeFromParent();
}

TEST_F(DispatcherReleaseTest, ARecursiveRemovalWalksChildrenThatADestructorDoesNotEdit) {
  bool gone = false;
  Node* t = Node::create();
  scene->addChild(t);
  Node* first = Node::create();
  Node* second = Node::create();
  t->addChild(first);
  t->addChild(second);
  {
    std::shared_ptr<DoomedNode> p = doomed(&gone);
    p->onGone = [t, second] { t->removeChild(second); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener("x", p), first);
    dispatcher->addEventListenerWithSceneGraphPriority(listener("x"), second);
  }
  drainPool();
  dispatcher->removeEventListenersForTarget(t, true);
  EXPECT_TRUE(gone);
  EXPECT_EQ(t->getChildrenCount(), 1u);
  EXPECT_FALSE(dispatcher->hasEventListener("x"));
  t->removeFromParent();
}

// During a dispatch a listener removes itself and the next one, which holds
// the only reference to a node with a (paused) listener further on: the
// walk goes on over entries that stay until it ends, and the tidying lets
// the node go only once the dispatch is over.
TEST_F(DispatcherReleaseTest, ADispatchOutlivesWhatItsListenersLetGo) {
  bool gone = false;
  std::string heard;
  EventListenerCustom* next = nullptr;
  EventListenerCustom* first = nullptr;
  {
    std::shared_ptr<DoomedNode> n = doomed(&gone);
    first = EventListenerCustom::create("x", [&](EventCustom*) {
      heard += "first;";
      dispatcher->removeEventListener(first);
      dispatcher->removeEventListener(next);
    });
    next = EventListenerCustom::create("x", [&heard, n](EventCustom*) { heard += "next;"; });
    dispatcher->addEventListenerWithFixedPriority(first, -2);
    dispatcher->addEventListenerWithFixedPriority(next, -1);
    dispatcher->addEventListenerWithSceneGraphPriority(listener("x"), n.get());
  }
  drainPool();
  ASSERT_FALSE(gone);
  dispatcher->dispatchCustomEvent("x");
  EXPECT_EQ(heard, "first;");
  EXPECT_TRUE(gone);
  EXPECT_FALSE(dispatcher->hasEventListener("x"));
}

}  // namespace
}  // namespace vane

namespace vane {
namespace {

// A panel with a dispatcher of its own, held by the panel alone; a listener
// on it hands the panel the director's dispatcher, letting go of the one
// that is dispatching. The dispatch finishes on a live dispatcher (and a
// later listener of the same event is still heard).
TEST(DispatcherLetGoTest, ADispatcherLetGoOfByItsOwnListenerFinishesItsDispatch) {
  test::FrameDriver driver;
  Scene* scene = Scene::create();
  driver.show(scene);
  Node* panel = Node::create();
  scene->addChild(panel);
  auto* own = new EventDispatcher();
  own->setEnabled(true);
  panel->setEventDispatcher(own);
  own->release();  // the panel holds it alone
  std::string heard;
  own->addEventListenerWithFixedPriority(EventListenerCustom::create("x",
                                                                      [&](EventCustom*) {
                                                                        heard += "first;";
                                                                        panel->setEventDispatcher(
                                                                            driver.director()->getEventDispatcher());
                                                                      }),
                                         1);
  own->addEventListenerWithFixedPriority(EventListenerCustom::create("x", [&](EventCustom*) { heard += "second;"; }), 2);
  own->dispatchCustomEvent("x");
  EXPECT_EQ(heard, "first;second;");
  EXPECT_EQ(panel->getEventDispatcher(), driver.director()->getEventDispatcher());
}

}  // namespace
}  // namespace vane
